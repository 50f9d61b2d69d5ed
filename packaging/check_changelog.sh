#!/bin/sh
# The newest entry of the change log names the project's version.
# usage: check_changelog.sh CHANGELOG VERSION
set -eu
top=$(sed -n '1s/^flameshow (\([^)]*\)).*/\1/p' "$1")
if [ "$top" != "$2" ]; then
  echo "$1: the newest entry is for version '${top:-?}', the project is at $2: add an entry" >&2
  exit 1
fi
