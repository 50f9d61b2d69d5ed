#!/usr/bin/env bash
# Installs what the show needs if it is missing, builds the show and its data (nothing else)
# into build/ with one line of progress, and starts the show. The build's output goes to
# build/run-show.log and is shown only when the build fails.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh show

build_dir=build
log=$build_dir/run-show.log
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
mkdir -p "$build_dir"
configure=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
# A first build leaves the tests out; scripts/test.sh turns them on when it runs.
[ -f "$build_dir/CMakeCache.txt" ] || configure+=(-DFLAMESHOW_TESTS=OFF)

progress() {
  if [ -t 2 ]; then printf '\r\033[Kflameshow: %s' "$1" >&2; fi
}
failed() {
  [ -t 2 ] && printf '\n' >&2
  tail -n 30 "$log" >&2
  echo "flameshow: $1 failed; the whole output is in $log" >&2
  exit 1
}

progress "configuring"
cmake -S . -B "$build_dir" "${configure[@]}" >"$log" 2>&1 || failed "configuring"
progress "building the show and its data"
# Make prints "[ 42%] ...", Ninja "[17/80] ...": one line of progress from either.
set +e
cmake --build "$build_dir" -j"$jobs" --target show_and_data 2>&1 | tee -a "$log" |
  while IFS= read -r line; do
    case $line in
      "["*"%]"*) progress "building the show and its data ${line:1:4}" ;;
      "["[0-9]*/[0-9]*"]"*) progress "building the show and its data ${line%%]*}]" ;;
    esac
  done
status=${PIPESTATUS[0]}
set -e
[ "$status" -eq 0 ] || failed "building"
progress "starting"
[ -t 2 ] && printf '\r\033[K' >&2
exec "$build_dir/bin/flameshow"
