#!/usr/bin/env bash
# Runs the whole show in a virtual X display with a sound driver that does not exist: it must
# play on silently in its own time (about 51 s), say so once on stderr and exit with 0.
# Not part of ctest (it takes the show's full length). Usage: no_sound_device.sh BUILD_DIR
set -uo pipefail
build="${1:?usage: $0 BUILD_DIR}"
err="$(mktemp)"
start=$(date +%s.%N)
SDL_AUDIODRIVER=no-such-driver timeout 180 xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$build/bin/flameshow" > /dev/null 2> "$err"
code=$?
end=$(date +%s.%N)
echo "exit code: $code"
awk -v a="$start" -v b="$end" 'BEGIN { printf "run time:  %.1f s\n", b - a }'
echo "stderr ($(wc -l < "$err") lines):"
cat "$err"
rm -f "$err"
[ "$code" -eq 0 ]
