#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# plexa-stats' speed and memory against the length of the trace: plexa's defaults (500
# nodes) traced to stop times of a tenth, one and three times the default, read with the
# summary only, with the per-node CSV, with the events CSV and with the charts. Each figure
# is the median of RUNS runs of processor time (user + system of the child, pinned to one
# CPU with taskset) and the largest resident size they reached; the modes take turns, so a
# noisy machine slows them alike. Memory must not grow with the trace; time should.
#   bench/tools/plexa_stats.sh [BUILD_DIR]   (default build/; make builds it)
#   RUNS=n     repetitions (default 3)
#   CPU=k      the CPU to pin to (default 1)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../common/bench.sh
source "$here/../common/bench.sh"
build=$(bench_build "${1:-}") || exit 1
stats=$bench_root/tools/plexa/plexa-stats
runs=${RUNS:-3}
cpu=${CPU:-1}
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "RUNS must be a positive count, not '$runs'" >&2; exit 1; }
command -v /usr/bin/time > /dev/null || { echo "needs GNU time (apt-get install time)" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

modes=(summary nodes events charts)
mode_options() {
  case $1 in
    summary) echo "" ;;
    nodes) echo "-q --nodes $scratch/nodes.csv" ;;
    events) echo "-q --events $scratch/events.csv" ;;
    charts) echo "-q --charts $scratch/charts" ;;
  esac
}

printf '%-10s %10s  %-8s %9s %11s %10s\n' "stop time" "lines" "mode" "CPU s" "µs a line" "peak MiB"
for stop in 100000 1000000 3000000; do
  trace=$scratch/trace-$stop.txt
  "$build/bin/plexa" -s "$stop" -t > "$trace"
  lines=$(wc -l < "$trace")
  declare -A cpu_samples=() rss_samples=()
  for ((run = 0; run < runs; run++)); do
    for mode in "${modes[@]}"; do
      # shellcheck disable=SC2046
      /usr/bin/time -f '%U %S %M' -o "$scratch/time" taskset -c "$cpu" \
        "$stats" "$trace" $(mode_options "$mode") > /dev/null
      read -r user system rss < "$scratch/time"
      cpu_samples[$mode]+=" $(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')"
      rss_samples[$mode]+=" $rss"
    done
  done
  for mode in "${modes[@]}"; do
    seconds=$(median ${cpu_samples[$mode]})
    peak=$(median ${rss_samples[$mode]})
    printf '%-10s %10s  %-8s %9.2f %11.2f %10.1f\n' "$stop" "$lines" "$mode" "$seconds" \
      "$(awk -v s="$seconds" -v l="$lines" 'BEGIN { print s * 1e6 / l }')" \
      "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')"
  done
  rm -f "$trace"
done
