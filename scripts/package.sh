#!/usr/bin/env bash
# Builds the Debian package build/flameshow_<version>_<arch>.deb: the show in /usr/games, the
# tools in /usr/bin, the data in /usr/share/games/flameshow, with the desktop entry, icons,
# AppStream metadata, manual pages, copyright and change log. The binaries are built with
# Debian's hardening flags and stripped; the dependencies come from dpkg-shlibdeps.
# The package's own build tree is build/deb/ (the show there is configured for /usr).
# Prints the package's path on the last line.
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
DESTDIR=$root cmake --install "$tree" >/dev/null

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
echo "$deb"
