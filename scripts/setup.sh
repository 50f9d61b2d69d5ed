#!/usr/bin/env bash
# Installs what flameshow needs (Debian packages), if missing.
# usage: setup.sh [show|package|package-checks|web|web-tests|all]...   (default: all)
#   show            what building and running the show needs
#   package         what scripts/package.sh needs to build the .deb
#   package-checks  what the checks of the built package need (scripts/check-package.sh)
#   web             what scripts/build-web.sh adds: Debian's emscripten (it builds offline
#                   from its own library cache)
#   web-tests       what scripts/test-web.sh adds: Debian's chromium
#   all             everything for building, running and testing the whole tree
set -euo pipefail

show=(build-essential cmake pkg-config libsdl2-dev libx11-dev libpng-dev)
package=("${show[@]}" dpkg-dev)
package_checks=(lintian gcc pkg-config cmake desktop-file-utils appstream man-db xvfb xauth xdotool)
web=(emscripten)
web_tests=(chromium)
all=(
  "${show[@]}"
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils openbox sox imagemagick netpbm ffmpeg
  clang libclang-rt-14-dev
)

packages=()
[ $# -gt 0 ] || set -- all
for profile in "$@"; do
  case $profile in
    show) packages+=("${show[@]}") ;;
    package) packages+=("${package[@]}") ;;
    package-checks) packages+=("${package_checks[@]}") ;;
    web) packages+=("${web[@]}") ;;
    web-tests) packages+=("${web_tests[@]}") ;;
    all) packages+=("${all[@]}") ;;
    *) echo "setup.sh: unknown profile '$profile' (show, package, package-checks, web, web-tests, all)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)

echo "setup: installing ${missing[*]}" >&2
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
