#!/usr/bin/env bash
# Builds the show's web page into build-web/site/ (index.html at its root): the show's code
# compiled with emscripten into flameshow.wasm, with the data and a still picture from the
# native build (build/, or the folder given as $BUILD_DIR). Installs what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
native_dir=${BUILD_DIR:-build}
web_dir=build-web
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
still_frame=1330  # the frame the page shows before the start: the flyer with its banner, the fire

# What the build needs: the native build's packages and Debian's emscripten.
scripts/setup.sh all web
export NODE_PATH=/usr/share/nodejs  # emscripten's JavaScript tools find Debian's modules there

# The data folder and the capture tool, natively.
if [ ! -f "$native_dir/CMakeCache.txt" ]; then
  cmake -S . -B "$native_dir" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} >/dev/null
fi
cmake --build "$native_dir" -j"$jobs" --target gfx song_module flameshow-capture

# The module: only the show's libraries and the web host.
emcmake cmake -S . -B "$web_dir/wasm" -DCMAKE_BUILD_TYPE=Release \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=$(command -v node);--no-experimental-fetch" \
  "-DFLAMESHOW_WEB_DATA_DIR=$PWD/$native_dir/data" >/dev/null
cmake --build "$web_dir/wasm" -j"$jobs"

# The still: the show's own frame, captured natively.
"$native_dir/bin/flameshow-capture" --frames "$web_dir/still-frames" --frames-max $((still_frame + 1)) \
  --quiet --force

site_new="$web_dir/site.new"
rm -rf "$site_new"
mkdir -p "$site_new"
cp web/index.html web/show.css web/page.js web/sound.js "$site_new/"
cp "$web_dir/wasm/bin/flameshow.js" "$web_dir/wasm/bin/flameshow.wasm" "$site_new/"
cp "$web_dir/still-frames/frame_$(printf %05d $still_frame).png" "$site_new/still.png"
rm -rf "$web_dir/still-frames" "$web_dir/site"
mv "$site_new" "$web_dir/site"
echo "build-web: the site is in $web_dir/site ($(du -sk "$web_dir/site" | cut -f1) KB); serve it with scripts/serve-web.sh" >&2
