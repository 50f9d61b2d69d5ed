#!/bin/sh
# The shared library exports exactly the functions its header declares, under its version
# node, and carries the SONAME of its major version.
# usage: check_symbols.sh LIBRARY.so HEADER SONAME
set -eu
library=$1
header=$2
soname=$3
declared=$(sed -n 's/.*\(flameshow_opl2_[a-z_]*\)(.*/\1/p' "$header" | sort -u)
exported=$(nm -D --defined-only "$library" | awk '$2 != "A" { print $3 }' | sed 's/@.*//' | sort -u)
versions=$(nm -D --defined-only "$library" | awk '$2 != "A" { print $3 }' | sed -n 's/.*@@*//p' | sort -u)
status=0
if [ "$declared" != "$exported" ]; then
  echo "exported symbols differ from the header's functions (< header, > library):"
  printf '%s\n' "$declared" >"${TMPDIR:-/tmp}/declared.$$"
  printf '%s\n' "$exported" >"${TMPDIR:-/tmp}/exported.$$"
  diff "${TMPDIR:-/tmp}/declared.$$" "${TMPDIR:-/tmp}/exported.$$" || true
  rm -f "${TMPDIR:-/tmp}/declared.$$" "${TMPDIR:-/tmp}/exported.$$"
  status=1
fi
if [ "$versions" != "FLAMESHOW_OPL2_1" ]; then
  echo "symbol versions: '$versions', not FLAMESHOW_OPL2_1"
  status=1
fi
actual=$(objdump -p "$library" | awk '$1 == "SONAME" { print $2 }')
if [ "$actual" != "$soname" ]; then
  echo "SONAME '$actual', not $soname"
  status=1
fi
[ $status -ne 0 ] || echo "$(echo "$exported" | wc -l) symbols, all declared in $(basename "$header"), version FLAMESHOW_OPL2_1, SONAME $actual"
exit $status
