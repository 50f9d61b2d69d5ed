#!/bin/sh
# The library as `cmake --install` puts it anywhere: a C program built with its pkg-config file
# and a CMake project that finds its package file (linked with the static library) both play a
# log as the build's own example does, byte for byte.
# usage: check_install.sh BUILD_DIR LIBDIR EXAMPLE.c LOG BUILT_PLAY_LOG
set -eu
build=$1
libdir=$2
example=$3
log=$4
built=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
for component in opl2-runtime opl2-dev; do
  cmake --install "$build" --prefix "$prefix" --component "$component" >/dev/null
done
[ -f "$prefix/include/flameshow_opl2.h" ] || { echo "no header installed"; exit 1; }

flags=$(PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig pkg-config --define-variable=prefix="$prefix" \
  --cflags --libs flameshow-opl2)
cc -std=c99 -Wall -Wextra -pedantic-errors "$example" $flags -Wl,-rpath,"$prefix/$libdir" -o "$work/play_log"

mkdir "$work/user"
cat >"$work/user/CMakeLists.txt" <<EOF_CMAKE
cmake_minimum_required(VERSION 3.16)
project(user C)
find_package(flameshow-opl2 1 REQUIRED)
add_executable(play_log_static "$example")
target_link_libraries(play_log_static PRIVATE flameshow::opl2-static)
EOF_CMAKE
cmake -S "$work/user" -B "$work/user/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/user/build" >/dev/null

"$built" "$log" >"$work/expected.raw"
for program in "$work/play_log" "$work/user/build/play_log_static"; do
  "$program" <"$log" >"$work/got.raw"
  cmp "$work/expected.raw" "$work/got.raw" || { echo "$(basename "$program") plays the log otherwise"; exit 1; }
done
echo "pkg-config and CMake builds against $prefix play $(basename "$log") as the build does ($(wc -c <"$work/expected.raw") bytes)"
