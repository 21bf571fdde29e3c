#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Write system calls per console line: a million lines written to the console output
# stream, standard output redirected to a file, counted with strace.
#   bench/console_lines.sh [BUILD_DIR]   (default build/ at the top of the tree)
#   SAMPLES=f   also append the counts to f, one "console lines PROGRAM METRIC VALUE" a line
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=common/bench.sh
source "$here/common/bench.sh"
build=$(bench_build "${1:-}") || exit 1
prog=$build/bin/bench_console_lines
[[ -x $prog ]] || { echo "missing $prog: build the bench targets first" >&2; exit 1; }
command -v strace >/dev/null || { echo "strace is needed" >&2; exit 1; }

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
lines=1000000

strace -f -c -e trace=write -o "$dir/trace" "$prog" >"$dir/out"
writes=$(awk '$NF == "write" { print $4 }' "$dir/trace")
written=$(tr -cd '\n' <"$dir/out" | wc -c)
[[ $written -eq $lines ]] || { echo "expected $lines lines, found $written" >&2; exit 1; }
echo "lines:  $lines"
echo "writes: $writes"
awk -v w="$writes" -v l="$lines" 'BEGIN { printf "writes per line: %.3f (goal 1)\n", w / l }'
if [[ -n ${SAMPLES:-} ]]; then
  {
    echo "console lines runtime lines $lines"
    echo "console lines runtime writes $writes"
  } >>"$SAMPLES"
fi
