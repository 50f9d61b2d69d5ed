#!/bin/sh
# Bad input to oplrender: exit code 1, one line on stderr, no output file left behind.
# Usage: bad_input_test.sh OPLRENDER WORKDIR
set -u
render=$1
dir=$2
mkdir -p "$dir"
fail=0

vgm() {  # vgm FILE YM3812-CLOCK-HEX COMMAND-BYTES... : a VGM 1.51 file with data at 80h
  file=$1; clock=$2; shift 2
  {
    eof=$((128 + $# - 4))                 # EOF offset, relative to 04h
    printf 'Vgm '; printf "\\$(printf '%03o' $((eof % 256)))\\$(printf '%03o' $((eof / 256)))\000\000"
    printf '\121\001\000\000'
    i=12; while [ $i -lt 52 ]; do printf '\000'; i=$((i + 1)); done
    printf '\114\000\000\000'            # data offset 4Ch from 34h = 80h
    i=56; while [ $i -lt 80 ]; do printf '\000'; i=$((i + 1)); done
    printf "$clock"                       # YM3812 clock at 50h
    i=84; while [ $i -lt 128 ]; do printf '\000'; i=$((i + 1)); done
    for b in "$@"; do printf "\\$(printf '%03o' "$b")"; done
  } > "$file"
}

printf 'w 20 01\ns 10\nq 5\n' > "$dir/unknown.log"
printf 'w 20\n' > "$dir/short.log"
vgm "$dir/other-chips.vgm" '\000\000\000\000' 0x50 0x9F 0x62 0x66
vgm "$dir/truncated.vgm" '\231\236\066\000' 0x5A 0x20 0x01 0x61 0x44
vgm "$dir/no-end.vgm" '\231\236\066\000' 0x5A 0x20 0x01 0x62
vgm "$dir/unknown.vgm" '\231\236\066\000' 0x5A 0x20 0x01 0x01 0x62 0x66
printf 'Vgm ' > "$dir/header.vgm"
printf 's 4294967295\n' > "$dir/day-long.log"   # a day of samples: more than oplrender renders

for input in unknown.log short.log other-chips.vgm truncated.vgm no-end.vgm unknown.vgm header.vgm missing.log \
             day-long.log; do
  out="$dir/out.wav"
  rm -f "$out" "$out.part"
  "$render" "$dir/$input" -o "$out" 2> "$dir/stderr"
  rc=$?
  lines=$(wc -l < "$dir/stderr")
  left=$(ls -A "$dir" | grep -c 'out\.wav' || true)
  if [ $rc -ne 1 ] || [ "$lines" -ne 1 ] || [ "$left" -ne 0 ]; then
    echo "FAIL $input: exit $rc, $lines stderr lines"; cat "$dir/stderr"; fail=1
  fi
done

# A good VGM renders at the default and the native rate.
rm -f "$dir/good.wav" "$dir/native.wav"
vgm "$dir/good.vgm" '\231\236\066\000' 0x5A 0xA0 0x41 0x5A 0xB0 0x32 0x62 0x66
"$render" "$dir/good.vgm" -o "$dir/good.wav" || { echo "FAIL good.vgm"; fail=1; }
"$render" "$dir/good.vgm" -o "$dir/native.wav" --rate native || { echo "FAIL native"; fail=1; }
[ -s "$dir/good.wav" ] && [ -s "$dir/native.wav" ] || { echo "FAIL no output"; fail=1; }
exit $fail
