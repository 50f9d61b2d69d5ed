#!/usr/bin/env bash
# Runs the show on the capture clock and compares its frame and tick digests with the stored
# reference, as a text diff that starts at the first frame or tick that moved.
#
#   check_digests.sh CAPTURE-TOOL RUN            compare (RUN: show or esc-at-500)
#   check_digests.sh CAPTURE-TOOL RUN --update   write the reference anew, on purpose
set -euo pipefail
tool=$1
run=$2
mode=${3:-}
here=$(cd "$(dirname "$0")" && pwd)

# The runs and their keys.
case "$run" in
  show) args=() ;;
  esc-at-500) args=(--key 500:esc) ;;
  *) echo "unknown run '$run' (show, esc-at-500)" >&2; exit 2 ;;
esac
reference="$here/$run.digests"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/flameshow-digests-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
"$tool" --quiet --digests "$scratch/$run.digests" "${args[@]}"

if [[ "$mode" == --update ]]; then
  cp "$scratch/$run.digests" "$reference"
  echo "wrote $reference"
  exit 0
fi
if ! diff -u --label "stored $run.digests" --label "this build" "$reference" "$scratch/$run.digests" \
    > "$scratch/diff"; then
  echo "The show's output differs from the stored reference; the first difference:" >&2
  head -n 40 "$scratch/diff" >&2
  echo "($(grep -c '^[-+][ft]' "$scratch/diff" || true) lines differ.) If the change is meant," \
       "write the reference anew: $0 $tool $run --update" >&2
  exit 1
fi
echo "$run: $(grep -c '^frame' "$reference") frames and $(grep -c '^tick' "$reference") ticks as stored"
