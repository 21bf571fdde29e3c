#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The manual pages of the programs, the tools, the runtime and sorvan: groff reads them
# without a warning, man-db finds their NAME line, and OPTIONS names each key of the key string that the program's
# source hands to rdargs, or each option that the tool's --help lists, so that a key or an
# option added without its page shows here.
# Usage: check_man_pages.sh   (finds the pages and the programs relative to itself)
set -uo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
passed=0 failed=0
pass() { passed=$((passed + 1)); echo "ok:   $*"; }
fail() { failed=$((failed + 1)); echo "FAIL: $*"; }

# check_page NAME [PAGE]: the page of NAME (docs/man/NAME.1 unless PAGE is given) exists,
# formats cleanly and has its NAME line.
check_page() {
  local program=$1 page=${2:-$source_dir/docs/man/$1.1} warnings
  if [ ! -s "$page" ]; then
    fail "$program: no page ${page#"$source_dir"/}"
    return 1
  fi
  warnings=$(groff -man -Tascii -ww -z "$page" 2>&1)
  if [ -z "$warnings" ]; then pass "$program: groff reads the page without a warning"
  else fail "$program: groff says: $warnings"; fi
  if command -v lexgrog > /dev/null; then
    if grep -q "\"$program - " <<< "$(lexgrog "$page")"; then pass "$program: lexgrog finds the NAME line"
    else fail "$program: lexgrog finds no NAME line"; fi
  fi
}

# options_of NAME: the OPTIONS section of NAME's page as groff formats it.
options_of() {
  groff -man -Tascii -P-cbou "$source_dir/docs/man/$1.1" 2>/dev/null | sed -n '/^OPTIONS/,/^[A-Z]/p'
}

for program in plexa tarvo; do
  check_page "$program" || continue
  page=$source_dir/docs/man/$program.1

  keys=$(grep -ho 'slot::rdargs, "[^"]*"_ps' "$source_dir/programs/$program"/*.cpp | sed 's/.*"\(.*\)"_ps/\1/')
  if [ -z "$keys" ]; then
    fail "$program: no rdargs key string in programs/$program/"
    continue
  fi
  options=$(options_of "$program")
  if grep -qF -- "$keys" <<< "$options"; then pass "$program: OPTIONS gives the key string $keys"
  else fail "$program: OPTIONS does not give the key string $keys"; fi
  IFS=, read -ra key_list <<< "$keys"
  for key in "${key_list[@]}"; do
    key=${key%%/*}
    if grep -qE -- "^ {7}$key( |$)" <<< "$options"; then pass "$program: OPTIONS describes $key"
    else fail "$program: OPTIONS does not describe $key"; fi
  done
done

# The tools: every long option of --help opens a paragraph of OPTIONS, alone or after its
# short form.
for tool in "$source_dir"/tools/plexa/plexa-*; do
  name=$(basename "$tool")
  check_page "$name" || continue
  if ! help=$("$tool" --help 2>&1); then
    fail "$name: --help fails: $help"
    continue
  fi
  options=$(options_of "$name")
  for option in $(printf '%s\n' "$help" | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
    if grep -qE -- "^ {7}(-[A-Za-z], )?$option( |,|$)" <<< "$options"; then
      pass "$name: OPTIONS describes $option"
    else
      fail "$name: OPTIONS does not describe $option"
    fi
  done
done

# The pages without options: the runtime's overview and sorvan's functions.
check_page wordrt "$source_dir/docs/man/wordrt.7"
check_page sorvan "$source_dir/coroutines/sorvan/sorvan.3"

echo "man pages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
