#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs each fuzz target for a bounded time, starting from its seed corpus in the tree.
# Usage: tests/fuzz/run.sh BUILD_DIR [SECONDS_EACH] [TARGET ...]
#
# Each target runs in a work directory of its own under BUILD_DIR/fuzz-work, which keeps
# the inputs it found and, after a failure, the input that failed (crash-*, timeout-*).
set -euo pipefail
src=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
seconds=${2:-30}
shift $(($# < 2 ? $# : 2))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(arguments numbers formats file_names console_lines dates)

total=0
status=0
for t in "${targets[@]}"; do
  work="$build/fuzz-work/$t"
  rm -rf "$work"
  mkdir -p "$work/corpus"
  cp "$src/corpus/$t/"* "$work/corpus/"
  # Short relative arguments: the runtime takes at most 255 characters of them.
  if (cd "$work" && "$build/bin/fuzz_$t" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 corpus \
        > log 2>&1); then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
    echo "fuzz_$t: $runs executions in ${seconds} s, clean"
    total=$((total + runs))
  else
    echo "fuzz_$t: FAILED; the log and the failing input are in $work" >&2
    grep -v '^#[0-9]' "$work/log" | tail -n 40 >&2
    status=1
  fi
done
echo "fuzz: $total executions in all"
exit "$status"
