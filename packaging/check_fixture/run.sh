#!/usr/bin/env bash
# check_man_page.sh finds every disagreement between the fake tool's help and its page, and
# nothing else: an option and a command only in one of them, each way; options of other
# programs in the examples, hyphens of the text and font changes are not options.
set -uo pipefail
here=$(dirname "$0")
got=$(bash "$here/../check_man_page.sh" "$here/faketool.1" "$here/faketool" 2>&1 >/dev/null)
status=$?
expected="options in the page but not in 'faketool --help': --delta
commands in 'faketool --help' but not in the page: list
commands in the page but not in 'faketool --help': show"
got=$(sed 's/^[^:]*: //' <<<"$got")
if [ "$status" -ne 1 ] || [ "$got" != "$expected" ]; then
  printf 'check_man_page.sh exited with %s and said:\n%s\nexpected exit 1 and:\n%s\n' \
    "$status" "$got" "$expected" >&2
  exit 1
fi
