#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# valgrind memcheck over the test suite and both programs on small arguments.
# Usage: tests/faults/valgrind.sh BUILD_DIR
#
# sorvan's tests are left out: sorvan does not register its stacks with valgrind, so its
# switches between neighbouring heap blocks look to memcheck like frames of a huge size.
#
# Every process runs under memcheck, the programs that the end-to-end tests start as well
# (--trace-children). Each writes its own log; a log with an error in it fails the run, as
# does a failing test (an error also makes its process exit with status 99).
set -euo pipefail
build=$(cd "$1" && pwd)
logs=$(mktemp -d "${TMPDIR:-/tmp}/valgrind-logs.XXXXXX")
memcheck=(valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite
          --error-markers=valgrind-error-begin,valgrind-error-end --log-file="$logs/%p.log")

# The sweeps run a program hundreds of times to meet every limit, and two tests run the
# programs with their default sizes (minutes under memcheck); the same code runs on small
# arguments in the other tests.
skip='*EveryShortage*:*CannotBeMade*:*FailingInTurn*:Plexa.ReportsTheMessagesProcessed'
skip+=':Tarvo.ReportsOnlyItsHeaderAndEndWithoutTracing'
# With standard output closed, memcheck's --log-file takes descriptor 1 before the program
# starts, so the runs that close standard output would test valgrind, not the program.
skip+=':ClosedStreams.*:OutputFaults.*'
# memcheck cannot start within the small address space that test gives the program.
skip+=':Plexa.RunsInASmallAddressSpace'
# To memcheck the read that faults on purpose is an error of its own, and Ctrl-Z does not
# stop a program that runs under it.
skip+=':FlushPoints.AFaultOfTheProcessorKeepsWhatWasWritten:Keyboard.CtrlZGivesTheShellItsModeAndFgGivesTheRunItsOwn'

status=0
"${memcheck[@]}" "$build/bin/word_tests" > "$logs/word_tests.out" || status=1
# The end-to-end tests in two shards side by side.
pids=()
for shard in 0 1; do
  GTEST_TOTAL_SHARDS=2 GTEST_SHARD_INDEX=$shard "${memcheck[@]}" --trace-children=yes \
    "$build/bin/e2e_tests" --gtest_filter="-$skip" > "$logs/e2e_tests.$shard.out" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
"${memcheck[@]}" "$build/bin/tarvo" -k 200 -n 50 > /dev/null || status=1
"${memcheck[@]}" "$build/bin/tarvo" -k 3 -n 2 -t > /dev/null || status=1
"${memcheck[@]}" "$build/bin/plexa" -n 20 -s 2000 > /dev/null || status=1
"${memcheck[@]}" "$build/bin/plexa" -n 4 -s 200 -t > /dev/null || status=1

if grep -l valgrind-error-begin "$logs"/*.log > "$logs/with-errors"; then
  echo "memcheck found errors:" >&2
  xargs cat < "$logs/with-errors" >&2
  status=1
fi
for out in "$logs"/*.out; do
  grep -q "FAILED" "$out" && { echo "failed tests in $out:" >&2; grep "FAILED" "$out" >&2; status=1; }
done
if [ "$status" -eq 0 ]; then
  echo "valgrind: clean ($(ls "$logs"/*.log | wc -l) processes)"
  rm -rf "$logs"
else
  echo "valgrind: logs kept in $logs" >&2
fi
exit "$status"
