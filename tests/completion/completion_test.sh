#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The bash completion of plexa, tarvo, plexa-stats and plexa-sweep: each script is sourced
# as bash-completion sources it, and its function is asked for the completions of a few
# partial command lines, as bash asks when Tab is pressed. The options offered are held
# against the key strings in the programs' sources and against the tools' --help, so that
# a key or an option added without its completion shows here.
# Usage: completion_test.sh   (finds the scripts, the sources and the tools relative to itself)
set -uo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
scripts=$source_dir/tools/completion
passed=0 failed=0
pass() { passed=$((passed + 1)); echo "ok:   $*"; }
fail() { failed=$((failed + 1)); echo "FAIL: $*"; }

# completions LINE: what the completion of LINE's command offers for its last word, sorted,
# on one line. A line that ends in a blank completes an empty word; "=" stands as a word of
# its own, as bash's word breaks leave it.
completions() (
  local line=$1 command function
  read -ra COMP_WORDS <<< "$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line COMP_POINT=${#line}
  command=${COMP_WORDS[0]}
  # shellcheck source=/dev/null
  source "$scripts/$command" || exit 1
  function=$(complete -p "$command" 2> /dev/null | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
  [ -n "$function" ] || { echo "no completion function registered for $command"; exit 1; }
  COMPREPLY=()
  "$function" "$command" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' '
)

# expect LINE WANTED: the completions of LINE are exactly WANTED (sorted, blank-separated).
expect() {
  local got
  got=$(completions "$1")
  if [ "$got" = "$2" ]; then pass "'$1' completes to '$2'"
  else fail "'$1' completes to '$got', not '$2'"; fi
}

# A scratch directory with a file, a directory and a file in it, for the file names.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/traces"
touch "$scratch/trace.txt" "$scratch/traces/one.txt" "$scratch/runs.csv"
cd "$scratch" || exit 1

expect "plexa " "--help --version -h -n -p -r -s -t"
expect "plexa --h" "--help"
expect "plexa -n 5 -" "-p -r -s -t"
expect "plexa -t -n 5 -s 20 -p 3 -" "-r"
expect "plexa -n " ""
expect "plexa -n = " ""
expect "tarvo " "--help --version -h -k -n -t"
expect "tarvo -k 10 -" "-n -t"
expect "tarvo --v" "--version"
expect "tarvo -n " ""
expect "plexa-stats tr" "trace.txt traces"
expect "plexa-stats --charts tr" "traces"
expect "plexa-stats --events = r" "runs.csv"
expect "plexa-stats --top " ""
expect "plexa-stats --w" "--warmup"
expect "plexa-stats --warmup " "auto"
expect "plexa-stats -w 1" ""
expect "plexa-stats --b" "--batch-means"
expect "plexa-stats --batch-means " ""
expect "plexa-sweep --x " "n p s"
expect "plexa-sweep --runs r" "runs.csv"
expect "plexa-sweep --first" "--first-seed"
expect "plexa-sweep -s " ""

# Every key of a program's key string is offered as the first word.
for program in plexa tarvo; do
  keys=$(grep -ho 'slot::rdargs, "[^"]*"_ps' "$source_dir/programs/$program"/*.cpp | sed 's/.*"\(.*\)"_ps/\1/')
  offered=" $(completions "$program ") "
  IFS=, read -ra key_list <<< "$keys"
  for key in "${key_list[@]}"; do
    key=${key%%/*}
    if [[ $offered == *" $key "* ]]; then pass "$program: $key is offered"
    else fail "$program: the key $key of $keys is not offered:$offered"; fi
  done
done

# Every option of a tool's --help is offered for "-".
for tool in plexa-stats plexa-sweep; do
  if ! help=$("$source_dir/tools/plexa/$tool" --help 2>&1); then
    fail "$tool: --help fails: $help"
    continue
  fi
  offered=" $(completions "$tool -") "
  for option in $(printf '%s\n' "$help" | sed -n 's/^ *\(-[^ ].*\)$/\1/p' | grep -oE -- '(^|[ ,])--?[A-Za-z][a-z-]*' |
      tr -d ' ,' | sort -u); do
    if [[ $offered == *" $option "* ]]; then pass "$tool: $option is offered"
    else fail "$tool: $option of --help is not offered:$offered"; fi
  done
done

echo "completion: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
