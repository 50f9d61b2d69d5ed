#!/bin/sh
# The conformance kit measures a renderer: oplcompare --renderer RENDERER over the given
# folders must print a row for every log, each 100.000 % identical.
# usage: check_kit.sh OPLCOMPARE RENDERER FOLDER...
set -u
oplcompare=$1
renderer=$2
shift 2
table=$("$oplcompare" --renderer "$renderer" "$@") || { echo "oplcompare failed"; exit 1; }
echo "$table"
logs=$(for folder in "$@"; do ls "$folder"/*.log; done | wc -l)
rows=$(echo "$table" | awk 'NR > 1 && $2 ~ /%$/ && $1 != "all,"' | wc -l)
identical=$(echo "$table" | awk 'NR > 1 && $2 == "100.000%" && $1 != "all,"' | wc -l)
[ "$rows" -eq "$logs" ] || { echo "$rows rows for $logs logs"; exit 1; }
[ "$identical" -eq "$logs" ] || { echo "$identical of $logs logs identical"; exit 1; }
echo "all $logs logs identical"
