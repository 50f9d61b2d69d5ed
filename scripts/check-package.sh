#!/usr/bin/env bash
# Checks the Debian package as a distribution and a user would: lintian with no errors, the
# desktop entry, the AppStream metadata and every manual page valid; then installs it with
# apt-get, runs the installed show in a virtual display from another folder, ends it with ESC
# (main scene, then finale) and expects exit code 0, compares the installed capture tool's
# frames and sound with the stored references, and removes the package again. The chip's
# library packages beside it (libflameshow-opl2-1, -dev, flameshow-opl2-reference and -kit) are
# checked by lintian, installed, used by a C program built with pkg-config and by a CMake
# project, both measured by the installed kit against the installed recordings, and removed.
# usage: check-package.sh [PACKAGE.deb]   (default: the one scripts/package.sh made in build/)
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

deb=${1:-}
if [ -z "$deb" ]; then
  debs=(build/flameshow_*_*.deb)
  [ -e "${debs[0]}" ] || { echo "check-package: no package in build/ (run scripts/package.sh)" >&2; exit 1; }
  deb=${debs[-1]}
fi
deb=$(realpath "$deb")
scripts/setup.sh package-checks

work=$(mktemp -d)
show_pid=
cleanup() {
  if [ -n "$show_pid" ]; then kill "$show_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
failed=0
fail() { echo "check-package: $*" >&2; failed=1; }

echo "== lintian"
lintian --fail-on error "$deb" ||
  fail "lintian reports errors"

dpkg-deb -x "$deb" "$work/root"

echo "== contents"
# Every tool of the README's table (its rows name a tool or a tool's command) but those of the
# build tree only, and the show.
tools=$(sed -n '/^## Tools/,/^## /p' README.md | grep -v -e 'Build tree only' -e "Not in the show's package" |
  sed -n 's/^| `\([a-z0-9-]*\)[ `].*/\1/p' | awk '!seen[$0]++')
for program in $tools; do
  [ -x "$work/root/usr/bin/$program" ] || fail "the package lacks /usr/bin/$program"
done
[ -x "$work/root/usr/games/flameshow" ] || fail "the package lacks /usr/games/flameshow"
[ -f "$work/root/usr/share/games/flameshow/KLUVENOR.AMD" ] || fail "the package lacks the song"
[ "$(ls "$work/root/usr/share/games/flameshow/GFX" | wc -l)" -eq 25 ] || fail "the package lacks pictures"
# Both ways: every program the package carries has its page and is in the README's table.
for program in flameshow $tools $(ls "$work/root/usr/bin"); do
  ls "$work"/root/usr/share/man/man[16]/"$program".[16].gz >/dev/null 2>&1 ||
    fail "the package has no manual page for $program"
done
for program in $(ls "$work/root/usr/bin"); do
  case " $(echo $tools) " in *" $program "*) ;; *) fail "/usr/bin/$program is not in the README's table of tools" ;; esac
done
# The icon at the hicolor theme's usual sizes, each a PNG of its folder's size.
for size in 16 32 48 64 128 256; do
  icon=$work/root/usr/share/icons/hicolor/${size}x${size}/apps/flameshow.png
  if [ ! -f "$icon" ]; then
    fail "the package has no ${size}x${size} icon"
  elif [ "$(od -An -tu1 -j16 -N8 "$icon" | tr -s ' ')" != " 0 0 $((size >> 8)) $((size & 255)) 0 0 $((size >> 8)) $((size & 255))" ]; then
    fail "${icon#"$work/root"} is not a ${size}x${size} PNG"
  fi
done
echo "the show, $(echo $tools | wc -w) tools ($(echo $tools)), data, icons and manual pages"

echo "== desktop entry and AppStream metadata"
for entry in "$work"/root/usr/share/applications/*.desktop; do
  desktop-file-validate "$entry" || fail "$(basename "$entry") is not valid"
done
for metainfo in "$work"/root/usr/share/metainfo/*.metainfo.xml; do
  appstreamcli validate --no-net "$metainfo" || fail "$(basename "$metainfo") is not valid"
done

echo "== manual pages"
pages=("$work"/root/usr/share/man/man*/*)
for page in "${pages[@]}"; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    fail "${page#"$work/root"}: $warnings"
  fi
done
echo "${#pages[@]} pages checked"

echo "== install, run the installed show, remove"
export DEBIAN_FRONTEND=noninteractive
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get install -y -qq "$deb" >/dev/null
[ -x /usr/games/flameshow ] || fail "the package put no /usr/games/flameshow"
man -w 6 flameshow >/dev/null || fail "man finds no flameshow(6)"
for program in $tools; do
  man -w 1 "$program" >/dev/null || fail "man finds no $program(1)"
done
mkdir "$work/elsewhere"
(
  cd "$work/elsewhere"
  SDL_AUDIODRIVER=dummy timeout 120 xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    /usr/games/flameshow &
    show=$!
    window=$(timeout 30 xdotool search --sync --onlyvisible --class flameshow | head -n 1)
    if [ -z "$window" ]; then echo "no window appeared" >&2; kill $show; wait $show; exit 1; fi
    sleep 2
    xdotool windowfocus --sync "$window" key Escape   # ends the main scene
    sleep 2
    xdotool windowfocus --sync "$window" key Escape   # ends the finale
    wait $show'
) && echo "the installed show ended with exit code 0" || fail "the installed show did not end with 0 (exit code $?)"
# The installed capture tool, built with Debian's flags and stripped, finds the installed data
# and gives the very frames and sound of the stored references.
for run in show esc-at-500; do
  (cd "$work/elsewhere" && "$top/tests/golden/check_digests.sh" /usr/bin/flameshow-capture "$run") ||
    fail "the installed flameshow-capture differs from the references ($run)"
done
"${sudo_cmd[@]}" apt-get remove -y -qq --purge flameshow >/dev/null
[ ! -e /usr/games/flameshow ] || fail "/usr/games/flameshow is still there after removal"

echo "== the chip's library: lintian, installed, built against from C and CMake, removed"
debs_dir=$(dirname "$deb")
version=$(dpkg-deb -f "$deb" Version)
lib_debs=()
for package in libflameshow-opl2-1 libflameshow-opl2-dev flameshow-opl2-reference flameshow-opl2-kit; do
  found=("$debs_dir/${package}_${version}"_*.deb)
  if [ -e "${found[0]}" ]; then lib_debs+=("${found[0]}"); else fail "no $package package in $debs_dir"; fi
done
# The kit as its package installs it, from a folder without the source tree.
oplcompare=/usr/bin/oplcompare
if [ "${#lib_debs[@]}" -eq 4 ]; then
  lintian --fail-on error,warning "${lib_debs[@]}" || fail "lintian reports errors or warnings on the library's packages"
  "${sudo_cmd[@]}" apt-get install -y -qq "${lib_debs[@]}" >/dev/null
  reference=/usr/share/flameshow-opl2/reference
  [ -f "$reference/01_sine.rec" ] || fail "the recordings are not in $reference"
  # A C program built against the installed library as its users build it.
  cc -std=c99 -Wall -Wextra -pedantic-errors -o "$work/play_log" /usr/share/doc/libflameshow-opl2-dev/examples/play_log.c \
    $(pkg-config --cflags --libs flameshow-opl2) || fail "the example does not build with pkg-config"
  # ... and a CMake project that finds the package, linked with the static library.
  mkdir -p "$work/cmake-user"
  cat >"$work/cmake-user/CMakeLists.txt" <<'EOF_CMAKE'
cmake_minimum_required(VERSION 3.16)
project(user C)
find_package(flameshow-opl2 1 REQUIRED)
add_executable(play_log_static /usr/share/doc/libflameshow-opl2-dev/examples/play_log.c)
target_link_libraries(play_log_static PRIVATE flameshow::opl2-static)
EOF_CMAKE
  (cmake -S "$work/cmake-user" -B "$work/cmake-user/build" >/dev/null &&
    cmake --build "$work/cmake-user/build" >/dev/null) || fail "a CMake project does not build with find_package(flameshow-opl2)"
  ! readelf -d "$work/cmake-user/build/play_log_static" 2>/dev/null | grep -q 'libflameshow-opl2' ||
    fail "the CMake project's program did not link the static library"
  # Both renders of the installed logs match the installed recordings, every sample.
  for program in "$work/play_log" "$work/cmake-user/build/play_log_static"; do
    [ -x "$program" ] || continue
    table=$(cd "$work" && "$oplcompare" --renderer "$program") ||
      fail "oplcompare --renderer $(basename "$program") failed"
    logs=$(ls "$reference"/*.log "$reference"/set-c/*.log "$reference"/set-f/*.log | wc -l)
    identical=$(awk 'NR > 1 && $2 == "100.000%"' <<<"$table" | wc -l)
    echo "$(basename "$program"): $identical of $logs installed logs identical to their recordings"
    [ "$identical" -eq "$logs" ] || { echo "$table"; fail "$(basename "$program") differs from the recordings"; }
  done
  man -w 1 oplcompare >/dev/null || fail "man finds no oplcompare(1)"
  "${sudo_cmd[@]}" apt-get remove -y -qq --purge flameshow-opl2-kit libflameshow-opl2-dev libflameshow-opl2-1 \
    flameshow-opl2-reference >/dev/null
  [ ! -e /usr/include/flameshow_opl2.h ] || fail "/usr/include/flameshow_opl2.h is still there after removal"
fi

if [ "$failed" -ne 0 ]; then
  echo "check-package: FAILED" >&2
  exit 1
fi
echo "check-package: all checks passed"
