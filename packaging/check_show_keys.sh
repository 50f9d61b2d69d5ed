#!/usr/bin/env bash
# Every key of the README's table of controls is in the KEYS section of flameshow(6).
# usage: check_show_keys.sh README.md PAGE
set -euo pipefail
readme=$1
page=$2
keys=$(awk '/^## Controls/ { on = 1; next } /^## / { on = 0 }
  on && /^\| / && !/^\| key / && !/^\|--/ { split($0, cells, "|"); print cells[2] }' "$readme" |
  sed 's/^ *//; s/ *$//' | tr ',' '\n' | sed 's/^ *//' | grep -v ' ' || true)
section=$(awk '/^\.SH / { on = ($2 == "KEYS"); next } on' "$page" | sed 's/\\f[BIRP]//g; s/\\-/-/g')
[ -n "$keys" ] || { echo "$readme: no keys in the table under '## Controls'" >&2; exit 1; }
status=0
for key in $keys; do
  if ! grep -qiF -- "$key" <<<"$section"; then
    echo "$page: the key $key of the README's controls is not in the KEYS section" >&2
    status=1
  fi
done
exit $status
