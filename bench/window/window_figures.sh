#!/usr/bin/env bash
# Live figures of the show in a window under Xvfb: the time from the program's start to the
# first frame on screen, and the CPU time its threads use over 10 s of the main scene, for
# each scaling mode (--scale).
# Usage: bench/window/window_figures.sh BUILD_DIR [runs]   (needs Xvfb, cc)
# Sound goes to SDL's disk driver (a real-time device that writes to a file). The virtual
# screen is 1920x1200 unless SCREEN says otherwise (SCREEN=1280x1024), so the window opens at
# 1600x1200; MODES picks the modes (MODES="sharp crt"; default all four). Settings of the
# user's own are not read: the program gets a configuration folder of its own.
set -euo pipefail
build="$(cd "${1:?usage: $0 BUILD_DIR [runs]}" && pwd)"
runs="${2:-3}"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
cc -O2 -shared -fPIC -o "$work/probe.so" "$here/present_probe.c" -ldl
display=":$((200 + RANDOM % 600))"
Xvfb "$display" -screen 0 "${SCREEN:-1920x1200}x24" -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1
hz=$(getconf CLK_TCK)
cpu_of() {  # utime + stime of every thread of $1 in clock ticks, one "tid name ticks" per line
  for t in /proc/"$1"/task/*; do
    awk '{ s = $0; sub(/^[^(]*\(/, "", s); name = s; sub(/\).*/, "", name); sub(/^[^)]*\) /, "", s);
           split(s, f, " "); printf "%s %s %d\n", $1, name, f[12] + f[13] }' "$t/stat" 2>/dev/null || true
  done
}
echo "mode     run  first-frame-ms  cpu-10s-%  (per thread: name=ticks)"
for mode in ${MODES:-sharp whole nearest crt}; do
for run in $(seq "$runs"); do
  rm -f "$work/first"
  start=$(date +%s%N)
  DISPLAY="$display" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null PRESENT_PROBE_FILE="$work/first" \
    XDG_CONFIG_HOME="$work/config" LD_PRELOAD="$work/probe.so" "$build/bin/flameshow" --scale "$mode" \
    >/dev/null 2>"$work/err" &
  pid=$!
  sleep 5
  before="$(cpu_of "$pid")"
  total0=$(awk '{ print $14 + $15 }' /proc/"$pid"/stat)
  sleep 10
  after="$(cpu_of "$pid")"
  total1=$(awk '{ print $14 + $15 }' /proc/"$pid"/stat)
  kill "$pid"; wait "$pid" 2>/dev/null || true
  first=$(cat "$work/first" 2>/dev/null || echo 0)
  # Per thread name (the renderer's worker threads added up as one).
  threads=$(awk 'NR == FNR { was[$1] = $3; next }
                 { n = $2; sub(/-[0-9]+$/, "-*", n); use[n] += $3 - was[$1] }
                 END { for (n in use) if (use[n] > 0) printf "%s=%d ", n, use[n] }' \
            <(echo "$before") <(echo "$after"))
  awk -v m="$mode" -v s="$start" -v f="$first" -v c0="$total0" -v c1="$total1" -v hz="$hz" -v r="$run" -v t="$threads" \
    'BEGIN { printf "%-8s %3d  %14.0f  %9.1f  %s\n", m, r, (f - s) / 1e6, 100 * (c1 - c0) / hz / 10, t }'
done
done
