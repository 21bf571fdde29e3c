#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Disc-stream throughput: 256 MiB written a byte at a time with the inline put and read back
# with the inline get on the runtime, and the same through a byte cursor, against the same through stdio's putc_unlocked and getc_unlocked.
#   bench/streams.sh [BUILD_DIR]   (default build/ at the top of the tree)
#   MIB=n        MiB each way (default 256)
#   RUNS=n       repetitions, the runtime and stdio taking turns; the median is shown (default 7)
#   CPU=n        pin every run to processor n with taskset (default: not pinned)
#   SAMPLES=f    also append every run's time to f, one "streams SIZE PROGRAM METRIC VALUE" a line
# Times are processor time (user + system) of the program alone, which a busy machine
# disturbs far less than the wall clock.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=common/bench.sh
source "$here/common/bench.sh"
build=$(bench_build "${1:-}") || exit 1
mib=${MIB:-256}
runs=${RUNS:-7}
pin=()
if [[ -n ${CPU:-} ]]; then pin=(taskset -c "$CPU"); fi
runtime=$build/bin/bench_streams
peer=$build/bin/bench_streams_stdio
for p in "$runtime" "$peer"; do
  [[ -x $p ]] || { echo "missing $p: build the bench targets first" >&2; exit 1; }
done

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
file=$dir/data

samples=${SAMPLES:-}
sample() { if [[ -n $samples ]]; then echo "$*" >>"$samples"; fi; }
sample streams "${mib}MiB" - bytes $((mib << 20))

# One timed run of the command: adds its processor time to times[key] and keeps its report
# in sums[key], which must be the same every time.
declare -A times sums
time_once() {
  local key=$1 out t TIMEFORMAT='%U %S'
  shift
  { time "${pin[@]}" "$@" >"$dir/out"; } 2>"$dir/time"
  out=$(tr -d '\r' <"$dir/out" | grep -o 'sum -\?[0-9]*')
  [[ -z ${sums[$key]:-} || ${sums[$key]} == "$out" ]] || { echo "reports differ: ${sums[$key]} / $out" >&2; exit 1; }
  sums[$key]=$out
  t=$(awk '{ printf "%.6f", $1 + $2 }' "$dir/time")
  times[$key]+="$t "
  local prog=stdio
  [[ $key == runtime.* ]] && prog=runtime
  [[ $key == cursor.* ]] && prog=cursor
  sample streams "${mib}MiB" "$prog" "${key#*.}_seconds" "$t"
}

# The runtime and stdio take turns, so that a noisy machine slows both alike.
for ((i = 0; i < runs; i++)); do
  for who in runtime cursor peer; do
    prog=$runtime mode=
    [[ $who == peer ]] && prog=$peer
    [[ $who == cursor ]] && mode=c
    time_once "$who.write" "$prog" ${mode}write "$file" "$mib"
    time_once "$who.read" "$prog" ${mode}read "$file"
    rm -f "$file"
  done
done
for dir_ in write read; do
  [[ ${sums[runtime.$dir_]} == "${sums[peer.$dir_]}" && ${sums[cursor.$dir_]} == "${sums[peer.$dir_]}" ]] ||
    { echo "runtime and stdio disagree on $dir_" >&2; exit 1; }
done

bytes=$((mib << 20))
rate() { awk -v b="$bytes" -v t="$(median "${times[$1]}")" 'BEGIN { printf "%.0f", b / t / 1e6 }'; }
printf '%-22s %12s %12s %8s\n' "" "runtime MB/s" "stdio MB/s" "ratio"
for d in write read; do
  s=$(rate "peer.$d")
  for who in runtime cursor; do
    r=$(rate "$who.$d")
    name="$d, inline put/get"
    [[ $who == cursor ]] && name="$d, byte cursor"
    printf '%-22s %12s %12s %7.2fx\n' "$name" "$r" "$s" "$(awk -v r="$r" -v s="$s" 'BEGIN { print s / r }')"
  done
done
echo "($mib MiB each way, processor time, median of $runs runs; ratio = stdio / runtime, goals, for the byte cursor, at most 1.2x writing and 1.5x reading)"
