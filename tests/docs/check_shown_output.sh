#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a page shows a program print is what it prints. In each fenced block of each PAGE, a
# line `$ build/bin/NAME ARGS` (a `# comment` after it aside) is run as BIN_DIR/NAME ARGS,
# and the lines below it, up to the next `$ ` line or the block's end, must be its standard
# output with the console's carriage returns dropped, line for line, blank lines included;
# the run must end with status 0. A shown command that is more than one program with its
# arguments (a pipe, a redirection, a list) is named, since it cannot be checked this way.
# Usage: check_shown_output.sh BIN_DIR PAGE... [-- EMULATOR...]
#   EMULATOR with its options starts each program of a cross build.
set -uo pipefail
bin=$(cd "${1:?usage: check_shown_output.sh BIN_DIR PAGE... [-- EMULATOR...]}" && pwd)
shift
pages=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  pages+=("$1")
  shift
done
[ $# -gt 0 ] && shift
emulator=("$@")
if [ ${#pages[@]} -eq 0 ]; then
  echo "usage: check_shown_output.sh BIN_DIR PAGE... [-- EMULATOR...]"
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
commands=0 wrong=0

# check PAGE LINE COMMAND: runs COMMAND and compares its output with $work/shown.
check() {
  local page=$1 line=$2 command=$3 name status
  local -a words
  commands=$((commands + 1))
  command=${command%%[[:space:]]#*}
  command=${command%"${command##*[![:space:]]}"}
  if [[ $command == *[\|\<\>\;\&\`]* || $command == *'$('* ]]; then
    echo "$page:$line: \`$command\` is not one program with its arguments"
    wrong=$((wrong + 1))
    return
  fi
  # xargs splits the arguments as the shell would, quotes included, and expands nothing.
  mapfile -d '' words < <(xargs printf '%s\0' <<< "${command#build/bin/}")
  name=${words[0]}
  timeout 60 "${emulator[@]}" "$bin/$name" "${words[@]:1}" < /dev/null 2> "$work/stderr" |
    tr -d '\r' > "$work/printed"
  status=${PIPESTATUS[0]}
  if [ "$status" -ne 0 ]; then
    echo "$page:$line: \`$command\` ended with status $status"
    head -c 300 "$work/stderr"
    wrong=$((wrong + 1))
  elif ! cmp -s "$work/shown" "$work/printed"; then
    echo "$page:$line: \`$command\` prints otherwise than shown (- shown, + printed):"
    diff -u "$work/shown" "$work/printed" | tail -n +3 | head -n 20
    wrong=$((wrong + 1))
  fi
}

for page in "${pages[@]}"; do
  if [ ! -f "$page" ]; then
    echo "$page: no such page"
    wrong=$((wrong + 1))
    continue
  fi
  fenced=0 number=0 command= at=0
  while IFS= read -r text || [ -n "$text" ]; do
    number=$((number + 1))
    if [[ $text == '```'* ]]; then
      if [ "$fenced" -eq 1 ] && [ -n "$command" ]; then
        check "$page" "$at" "$command"
        command=
      fi
      fenced=$((1 - fenced))
      continue
    fi
    [ "$fenced" -eq 1 ] || continue
    if [[ $text == '$ '* ]]; then
      [ -n "$command" ] && check "$page" "$at" "$command"
      command=
      if [[ $text == '$ build/bin/'* ]]; then
        command=${text#'$ '}
        at=$number
        : > "$work/shown"
      fi
    elif [ -n "$command" ]; then
      printf '%s\n' "$text" >> "$work/shown"
    fi
  done < "$page"
done

if [ "$commands" -eq 0 ]; then
  echo "no \`\$ build/bin/...\` line in ${pages[*]}"
  exit 1
fi
echo "shown runs: $commands in ${#pages[@]} pages, $wrong not as printed"
[ "$wrong" -eq 0 ]
