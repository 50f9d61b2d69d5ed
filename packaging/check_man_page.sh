#!/usr/bin/env bash
# A tool's manual page and its --help name the same options and commands.
# usage: check_man_page.sh PAGE PROGRAM
#   PAGE     the page's roff source (packaging/man/TOOL.1)
#   PROGRAM  the built tool
# Options are what the help shows as -x or --word; in the page they are written \-x, \-\-word
# (a plain - in roff is a hyphen of the text). Commands are the words after the tool's name
# in the help's usage lines and the first words of the lines under a "commands:" heading; in
# the page, the first word of each entry of its COMMANDS section. The help of each command
# (PROGRAM COMMAND --help) counts too, for tools that have one.
set -euo pipefail
page=$(realpath "$1")
program=$(realpath "$2")
tool=$(basename "$program")
# A command given --help by a tool that does not know it yet must not leave files about.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

help=$("$program" --help) || { echo "$tool --help failed" >&2; exit 1; }
usage_commands() {
  sed -n -e "s/^ *\(usage: *\)\{0,1\}$tool \([a-z][a-z0-9-]*\).*/\2/p" \
    -e '/^commands:$/,/^$/s/^  \([a-z][a-z0-9-]*\)  .*/\1/p' | sort -u
}
help_commands=$(usage_commands <<<"$help")
for command in $help_commands; do
  if command_help=$("$program" "$command" --help 2>/dev/null); then
    help+=$'\n'$command_help
  fi
done
help_options=$({ grep -oE '(^|[^A-Za-z0-9_-])--?[a-z][a-z0-9-]*' <<<"$help" || true; } |
  sed 's/^[^-]*//' | sort -u)

# Options in the page; the commands are the first word of each .TP entry under .SH COMMANDS.
# Font changes (\fB, \fI, \fR, \fP) are dropped first; of the examples, only the lines that
# run the tool itself count (the others may show options of other programs).
page_options=$(awk -v tool="$tool" '
  /^\.SH / { in_examples = ($2 == "EXAMPLES") }
  !in_examples { print; next }
  { line = $0; gsub(/\\-/, "-", line) }
  line ~ ("^\\.B " tool "( |$)") { print }' "$page" |
  sed 's/\\f[BIRP]//g' |
  { grep -oE '(^|[^A-Za-z0-9])\\-(\\-)?[a-z][a-z0-9\\-]*' || true; } |
  sed -e 's/^[^\\]*//' -e 's/\\-/-/g' | sort -u)
page_commands=$(awk '
  /^\.SH / { in_commands = ($2 == "COMMANDS") }
  in_commands && /^\.TP/ { getline; sub(/^\.[A-Z]+ /, ""); gsub(/"/, ""); print $1 }' "$page" |
  sed 's/\\-/-/g' | sort -u)

status=0
report() {
  local what=$1 only_help only_page
  only_help=$(comm -23 <(printf '%s\n' $2) <(printf '%s\n' $3))
  only_page=$(comm -13 <(printf '%s\n' $2) <(printf '%s\n' $3))
  if [ -n "$only_help" ]; then
    echo "$page: $what in '$tool --help' but not in the page:" $only_help >&2
    status=1
  fi
  if [ -n "$only_page" ]; then
    echo "$page: $what in the page but not in '$tool --help':" $only_page >&2
    status=1
  fi
}
report options "$help_options" "$page_options"
report commands "$help_commands" "$page_commands"
exit $status
