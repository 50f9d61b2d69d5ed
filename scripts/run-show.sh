#!/usr/bin/env bash
# Sets up, builds and runs the show in a window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
exec build/bin/flameshow
