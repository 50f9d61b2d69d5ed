#!/usr/bin/env bash
# Builds the show's web page into build-web/site/ (index.html at its root): the show's code
# compiled with emscripten into flameshow.wasm, with the data and a still picture from the
# native build (build/, or the folder given as $BUILD_DIR). Installs what is missing.
# One line of progress; the whole output goes to build-web/build-web.log and is shown only
# when a step fails (a warning in it is shown too).
set -euo pipefail
cd "$(dirname "$0")/.."
native_dir=${BUILD_DIR:-build}
web_dir=build-web
log=$web_dir/build-web.log
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
still_frame=1330  # the frame the page shows before the start: the flyer with its banner, the fire

# What the build needs: the native build's packages and Debian's emscripten.
scripts/setup.sh all web
export NODE_PATH=/usr/share/nodejs  # emscripten's JavaScript tools find Debian's modules there

mkdir -p "$web_dir"
: >"$log"
progress() {
  if [ -t 2 ]; then printf '\r\033[Kbuild-web: %s' "$1" >&2; fi
}
failed() {
  [ -t 2 ] && printf '\n' >&2
  tail -n 30 "$log" >&2
  echo "build-web: $1 failed; the whole output is in $log" >&2
  exit 1
}
# Runs a build step into the log, with the build tool's "[ 42%]" or "[17/80]" as progress.
step() {
  local what=$1
  shift
  progress "$what"
  set +e
  "$@" 2>&1 | tee -a "$log" |
    while IFS= read -r line; do
      case $line in
        "["*"%]"*) progress "$what ${line:1:4}" ;;
        "["[0-9]*/[0-9]*"]"*) progress "$what ${line%%]*}]" ;;
      esac
    done
  local status=${PIPESTATUS[0]}
  set -e
  [ "$status" -eq 0 ] || failed "$what"
}

# The data folder and the capture tool, natively.
if [ ! -f "$native_dir/CMakeCache.txt" ]; then
  step "configuring the native build" cmake -S . -B "$native_dir" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo}
fi
step "building the show's data" cmake --build "$native_dir" -j"$jobs" \
  --target gfx song_module flameshow_icons flameshow-capture

# The module: only the show's libraries and the web host.
step "configuring the module" emcmake cmake -S . -B "$web_dir/wasm" -DCMAKE_BUILD_TYPE=Release \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=$(command -v node);--no-experimental-fetch" \
  "-DFLAMESHOW_WEB_DATA_DIR=$PWD/$native_dir/data"
step "building the module" cmake --build "$web_dir/wasm" -j"$jobs"

# The still: the show's own frame, captured natively.
step "capturing the still" "$native_dir/bin/flameshow-capture" --frames "$web_dir/still-frames" \
  --frames-max $((still_frame + 1)) --quiet --force

progress "putting the site together"
site_new="$web_dir/site.new"
rm -rf "$site_new"
mkdir -p "$site_new"
cp web/index.html web/show.css web/page.js web/sound.js web/manifest.webmanifest LICENSE "$site_new/"
cp "$web_dir/wasm/bin/flameshow.js" "$web_dir/wasm/bin/flameshow.wasm" "$site_new/"
cp "$web_dir/still-frames/frame_$(printf %05d $still_frame).png" "$site_new/still.png"
for size in 48 128 256; do
  cp "$native_dir/icons/hicolor/${size}x${size}/apps/flameshow.png" "$site_new/icon-$size.png"
done
# The offline store is named after everything it keeps.
digest=$(cd "$site_new" && cat $(ls | sort) | sha256sum | cut -c1-16)
sed "s/@SITE_DIGEST@/$digest/" web/sw.js >"$site_new/sw.js"
rm -rf "$web_dir/still-frames" "$web_dir/site"
mv "$site_new" "$web_dir/site"
[ -t 2 ] && printf '\r\033[K' >&2
# Nothing in the build should warn; if something does, it is not left in the log unseen.
grep -i 'warning' "$log" >&2 || true
echo "build-web: the site is in $web_dir/site ($(du -sk "$web_dir/site" | cut -f1) KB); serve it with scripts/serve-web.sh" >&2
