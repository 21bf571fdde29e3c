#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The manual pages of the programs: groff reads them without a warning, man-db finds their
# NAME line, and OPTIONS names each key of the key string that the program's source hands to
# rdargs, so that a key added to a program without its page shows here.
# Usage: check_man_pages.sh   (finds the pages and the programs relative to itself)
set -uo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
passed=0 failed=0
pass() { passed=$((passed + 1)); echo "ok:   $*"; }
fail() { failed=$((failed + 1)); echo "FAIL: $*"; }

for program in plexa tarvo; do
  page=$source_dir/docs/man/$program.1
  if [ ! -s "$page" ]; then
    fail "$program: no page docs/man/$program.1"
    continue
  fi
  warnings=$(groff -man -Tascii -ww -z "$page" 2>&1)
  if [ -z "$warnings" ]; then pass "$program: groff reads the page without a warning"
  else fail "$program: groff says: $warnings"; fi
  if command -v lexgrog > /dev/null; then
    if lexgrog "$page" | grep -q "\"$program - "; then pass "$program: lexgrog finds the NAME line"
    else fail "$program: lexgrog finds no NAME line"; fi
  fi

  keys=$(grep -ho 'slot::rdargs, "[^"]*"_ps' "$source_dir/programs/$program"/*.cpp | sed 's/.*"\(.*\)"_ps/\1/')
  if [ -z "$keys" ]; then
    fail "$program: no rdargs key string in programs/$program/"
    continue
  fi
  text=$(groff -man -Tascii -P-cbou "$page" 2>/dev/null)
  options=$(printf '%s\n' "$text" | sed -n '/^OPTIONS/,/^[A-Z]/p')
  if printf '%s\n' "$options" | grep -qF -- "$keys"; then pass "$program: OPTIONS gives the key string $keys"
  else fail "$program: OPTIONS does not give the key string $keys"; fi
  IFS=, read -ra key_list <<< "$keys"
  for key in "${key_list[@]}"; do
    key=${key%%/*}
    if printf '%s\n' "$options" | grep -qE -- "^ {7}$key( |$)"; then pass "$program: OPTIONS describes $key"
    else fail "$program: OPTIONS does not describe $key"; fi
  done
done

echo "man pages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
