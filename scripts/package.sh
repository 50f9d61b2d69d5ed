#!/usr/bin/env bash
# Builds the Debian package build/flameshow_<version>_<arch>.deb: the show in /usr/games, the
# tools in /usr/bin, the data in /usr/share/games/flameshow, with the desktop entry, icons,
# AppStream metadata, manual pages, copyright and change log. The binaries are built with
# Debian's hardening flags and stripped; the dependencies come from dpkg-shlibdeps.
# Beside it, the chip's library as Debian splits a library: libflameshow-opl2-1 (the shared
# library), libflameshow-opl2-dev (header, static library, pkg-config and CMake files, the
# example), flameshow-opl2-reference (the reference recordings) and flameshow-opl2-kit
# (oplcompare, which measures any emulator against them).
# The packages' own build tree is build/deb/ (the show there is configured for /usr).
# Prints the show's package's path on the last line, the library's packages before it.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
build_dir=${BUILD_DIR:-build}
case $build_dir in /*) ;; *) build_dir=$top/$build_dir ;; esac
work=$build_dir/deb
tree=$work/tree
# dpkg-shlibdeps wants the files under debian/<package>/ of a source folder.
src=$work/src
root=$src/debian/flameshow

scripts/setup.sh package

# Debian's compiler and linker flags. CMake reads CFLAGS, CXXFLAGS and LDFLAGS, not CPPFLAGS.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
eval "$(dpkg-buildflags --export=sh)"
export CFLAGS="$CFLAGS $CPPFLAGS" CXXFLAGS="$CXXFLAGS $CPPFLAGS"
# File dates in the package: the date of the newest change log entry.
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l packaging/debian/changelog -S Timestamp)
export SOURCE_DATE_EPOCH

echo "package: building in $tree" >&2
cmake -S . -B "$tree" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFLAMESHOW_TESTS=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr -DFLAMESHOW_INSTALL_GAMEDIR=games \
  -DFLAMESHOW_INSTALL_GAMEDATADIR=share/games/flameshow >/dev/null
cmake --build "$tree" -j"$(nproc 2>/dev/null || echo 2)" >"$work/build.log" 2>&1 || {
  tail -n 40 "$work/build.log" >&2
  echo "package: the build failed (whole log: $work/build.log)" >&2
  exit 1
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$tree/CMakeCache.txt")
changelog_version=$(dpkg-parsechangelog -l packaging/debian/changelog -S Version)
if [ "$version" != "$changelog_version" ]; then
  echo "package: the project is at $version, packaging/debian/changelog at $changelog_version" >&2
  exit 1
fi
arch=$(dpkg --print-architecture)
deb=$build_dir/flameshow_${version}_${arch}.deb

rm -rf "$src"
DESTDIR=$root cmake --install "$tree" --component Unspecified >/dev/null

install -D -m 644 packaging/debian/lintian-overrides "$root/usr/share/lintian/overrides/flameshow"

# Debian's form of what was installed: stripped binaries, compressed manual pages and change
# log, files 644 and folders and programs 755.
for program in "$root"/usr/games/* "$root"/usr/bin/*; do
  strip --remove-section=.comment --remove-section=.note "$program"
done
find "$root/usr/share/man" -type f -name '*.[1-9]' -exec gzip -9n {} +
gzip -9n "$root/usr/share/doc/flameshow/changelog"
find "$root" -type d -exec chmod 755 {} +
find "$root" -type f -exec chmod 644 {} +
chmod 755 "$root"/usr/games/* "$root"/usr/bin/*

# Dependencies from the libraries the binaries link (dpkg-shlibdeps reads debian/control and
# finds the package's root by its DEBIAN folder).
mkdir -p "$root/DEBIAN"
printf 'Source: flameshow\n\nPackage: flameshow\nArchitecture: any\n' >"$src/debian/control"
depends=$(cd "$src" &&
  dpkg-shlibdeps -O $(cd "$src" && printf -- ' -e%s' debian/flameshow/usr/games/* debian/flameshow/usr/bin/*) |
  sed -n 's/^shlibs:Depends=//p')
if [ -z "$depends" ]; then
  echo "package: dpkg-shlibdeps found no dependencies" >&2
  exit 1
fi

installed_size=$(du -sk --apparent-size --exclude=DEBIAN "$root" | cut -f1)
cat >"$root/DEBIAN/control" <<EOF
Package: flameshow
Version: $version
Architecture: $arch
Maintainer: flameshow developers <developers@flameshow.invalid>
Installed-Size: $installed_size
Depends: $depends
Suggests: ffmpeg
Section: games
Priority: optional
Description: fifty-second show of pictures, fire and glow with FM music
 flameshow is a self-running graphics and music show of about fifty seconds,
 remade from a DOS original: 320 x 200 pixels in 256 colours, 25 pictures,
 translucent fire and glow, a burst of 4000 particles, a flame-letter finale,
 and FM music played on an emulated OPL2 chip by a 50 Hz timer.
 .
 The package also holds the show's tools: flameshow-capture writes the show
 as pictures, video and sound; amdtool plays, renders and edits the song;
 oplrender renders OPL2 register logs and VGM files; pcxtool and gfxbuild
 look at, replace and build the pictures.
EOF
(cd "$root" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
find "$root" -newermt "@$SOURCE_DATE_EPOCH" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

rm -f "$deb"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "package: $(du -k "$deb" | cut -f1) KiB, installs $installed_size KiB, depends on $depends" >&2

# The chip's library. The SONAME's major version is in the runtime package's name.
soversion=$(sed -n 's/^ *set(FLAMESHOW_OPL2_SOVERSION \([0-9]*\))/\1/p' src/opl2/CMakeLists.txt)
lib_package=libflameshow-opl2-$soversion
# The files of one package (an install component), with copyright and change log, in Debian's
# form; then its control file from the rest of the arguments, and the package built.
make_package() {
  local package=$1 component=$2 control=$3
  local proot=$src/debian/$package
  rm -rf "$proot"
  DESTDIR=$proot cmake --install "$tree" --component "$component" >/dev/null
  install -D -m 644 packaging/debian/copyright "$proot/usr/share/doc/$package/copyright"
  gzip -9n <packaging/debian/changelog >"$proot/usr/share/doc/$package/changelog.gz"
  find "$proot" -type d -exec chmod 755 {} +
  find "$proot" -type f -exec chmod 644 {} +
  mkdir -p "$proot/DEBIAN"
  if [ "$component" = opl2-runtime ]; then
    for library in "$proot"/usr/lib/*/libflameshow-opl2.so.*.*; do
      strip --remove-section=.comment --remove-section=.note --strip-unneeded "$library"
    done
    # Programs linked with the library depend on this package from this version on, and the
    # dynamic linker's cache is refreshed when it is installed or removed.
    echo "libflameshow-opl2 $soversion $lib_package (>= $version)" >"$proot/DEBIAN/shlibs"
    echo "activate-noawait ldconfig" >"$proot/DEBIAN/triggers"
    # The symbols it exports, each from this version on.
    (cd "$src" && dpkg-gensymbols -q -p"$package" -P"debian/$package" -v"$version" -O"debian/$package/DEBIAN/symbols" \
      -e"$(ls debian/"$package"/usr/lib/*/libflameshow-opl2.so.*.*)")
    sed -i "1a * Build-Depends-Package: libflameshow-opl2-dev" "$proot/DEBIAN/symbols"
  fi
  if [ "$component" = opl2-kit ]; then
    strip --remove-section=.comment --remove-section=.note "$proot"/usr/bin/*
    chmod 755 "$proot"/usr/bin/*
    find "$proot/usr/share/man" -type f -name '*.[1-9]' -exec gzip -9n {} +
  fi
  if [ "$component" = opl2-dev ]; then
    for archive in "$proot"/usr/lib/*/libflameshow-opl2.a; do
      strip --strip-debug --remove-section=.comment --remove-section=.note --enable-deterministic-archives "$archive"
    done
  fi
  local size
  size=$(du -sk --apparent-size --exclude=DEBIAN "$proot" | cut -f1)
  sed "s/^Architecture: .*/&\nInstalled-Size: $size/" <<<"$control" >"$proot/DEBIAN/control"
  (cd "$proot" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$proot/DEBIAN/md5sums"
  find "$proot/DEBIAN" -type f -exec chmod 644 {} +
  find "$proot" -newermt "@$SOURCE_DATE_EPOCH" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  local arch_of
  arch_of=$(sed -n 's/^Architecture: //p' <<<"$control")
  local out=$build_dir/${package}_${version}_${arch_of}.deb
  rm -f "$out"
  dpkg-deb --root-owner-group -Zxz --build "$proot" "$out" >/dev/null
  echo "package: $(basename "$out"), $(du -k "$out" | cut -f1) KiB, installs $size KiB" >&2
  echo "$out"
}

printf 'Source: flameshow\n\nPackage: %s\nArchitecture: any\n' "$lib_package" >"$src/debian/control"
lib_root=$src/debian/$lib_package
rm -rf "$lib_root"
DESTDIR=$lib_root cmake --install "$tree" --component opl2-runtime >/dev/null
mkdir -p "$lib_root/DEBIAN"
lib_depends=$(cd "$src" && dpkg-shlibdeps -O -e"$(cd "$src" && ls debian/"$lib_package"/usr/lib/*/libflameshow-opl2.so.*.*)" |
  sed -n 's/^shlibs:Depends=//p')
description_tail=' flameshow-opl2 is the YM3812 (OPL2) FM synthesizer emulation of flameshow as
 a library with a C interface: register writes in, the 16-bit values the chip
 sends to its DAC out, at 49716 Hz. It reproduces recordings of a gate-level
 model of the chip sample for sample, including where within a sample period
 each register write lands.'
common="Version: $version
Maintainer: flameshow developers <developers@flameshow.invalid>
Priority: optional"
make_package "$lib_package" opl2-runtime "Package: $lib_package
$common
Architecture: $arch
Multi-Arch: same
Section: libs
Depends: $lib_depends
Description: YM3812 (OPL2) emulation library, exact to a gate-level model
$description_tail
 .
 This package holds the shared library."
make_package libflameshow-opl2-dev opl2-dev "Package: libflameshow-opl2-dev
$common
Architecture: $arch
Multi-Arch: same
Section: libdevel
Depends: $lib_package (= $version)
Suggests: flameshow-opl2-reference
Description: YM3812 (OPL2) emulation library, exact to a gate-level model (development)
$description_tail
 .
 This package holds the header, the static library, the pkg-config and CMake
 package files and an example program that plays a register log."
kit_root=$src/debian/flameshow-opl2-kit
rm -rf "$kit_root"
DESTDIR=$kit_root cmake --install "$tree" --component opl2-kit >/dev/null
mkdir -p "$kit_root/DEBIAN"
printf 'Source: flameshow\n\nPackage: flameshow-opl2-kit\nArchitecture: any\n' >"$src/debian/control"
kit_depends=$(cd "$src" && dpkg-shlibdeps -O -edebian/flameshow-opl2-kit/usr/bin/oplcompare |
  sed -n 's/^shlibs:Depends=//p')
make_package flameshow-opl2-kit opl2-kit "Package: flameshow-opl2-kit
$common
Architecture: $arch
Section: sound
Depends: $kit_depends, flameshow-opl2-reference (= $version)
Description: conformance kit for YM3812 (OPL2) emulators
 oplcompare renders YM3812 (OPL2) register logs with any emulator and
 compares each render with the output of a gate-level model of the chip for
 the same log: the share of identical samples and the correlation at the best
 alignment, log by log, in one table. The emulator is any command that reads a
 log on its standard input and writes 16-bit samples on its standard output
 (oplcompare --renderer COMMAND); without it, flameshow's own emulation is
 measured. The recordings come with flameshow-opl2-reference."
make_package flameshow-opl2-reference opl2-reference "Package: flameshow-opl2-reference
$common
Architecture: all
Multi-Arch: foreign
Section: sound
Description: reference recordings of the YM3812 (OPL2) for emulator authors
 Register logs for the YM3812 (OPL2) FM synthesizer and, for each, the output of
 a gate-level model of the chip played that log: single features, random and
 music-like streams, rhythm mode, timers and CSM, with the status reads. The
 package flameshow-opl2-kit measures any emulator against them (oplcompare
 --renderer COMMAND), with the same table it prints for flameshow's own chip."
echo "$deb"
