#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# plexa-stats' two engines, the compiled trace reader and the Python modules, on the
# defaults' trace (plexa -t, about 2.5 million lines) and on one three times as long: the
# processor time a trace line (user + system of the child, pinned to one CPU with taskset)
# and the peak resident size, for the summary alone and for the summary with the per-node
# and events CSV files and the batch means. The engines take turns, so that a noisy machine
# slows them alike; each figure is the median of RUNS runs. Memory must not grow with the
# trace.
#   bench/tools/run.sh [BUILD_DIR]   (default build/; make builds it)
#   RUNS=n     repetitions (default 3)
#   CPU=k      the CPU to pin to (default 1)
#   SAMPLES=f  also appends every run's figures to f, one "tools SET ENGINE METRIC VALUE"
#              a line (SET: defaults, long, defaults-csv, long-csv)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../common/bench.sh
source "$here/../common/bench.sh"
build=$(bench_build "${1:-}") || exit 1
stats=$bench_root/tools/plexa/plexa-stats
library=$build/lib/libplexa_trace_reader.so
runs=${RUNS:-3}
cpu=${CPU:-1}
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "RUNS must be a positive count, not '$runs'" >&2; exit 1; }
[[ -f $library ]] || { echo "missing $library: build the project first" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "needs GNU time (apt-get install time)" >&2; exit 1; }
sample() { if [[ -n ${SAMPLES:-} ]]; then echo "tools $*" >>"$SAMPLES"; fi; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

engines=(compiled python)
engine_setting() { if [[ $1 == compiled ]]; then echo "$library"; else echo python; fi; }
modes=(summary csv)
mode_options() {
  case $1 in
    summary) echo "" ;;
    csv) echo "--nodes $scratch/nodes.csv --events $scratch/events.csv --batch-means 10" ;;
  esac
}

printf '%-9s %9s  %-8s %-9s %8s %11s %10s\n' "trace" "lines" "mode" "engine" "CPU s" "µs a line" "peak MiB"
for set in defaults long; do
  trace=$scratch/$set.txt
  if [[ $set == defaults ]]; then "$build/bin/plexa" -t >"$trace"; else "$build/bin/plexa" -s 3000000 -t >"$trace"; fi
  lines=$(wc -l <"$trace")
  declare -A cpu_samples=() rss_samples=()
  for ((run = 0; run < runs; run++)); do
    for mode in "${modes[@]}"; do
      for engine in "${engines[@]}"; do
        # shellcheck disable=SC2046
        PLEXATOOLS_READER=$(engine_setting "$engine") /usr/bin/time -f '%U %S %M' \
          -o "$scratch/time" taskset -c "$cpu" "$stats" "$trace" $(mode_options "$mode") >/dev/null
        read -r user system rss <"$scratch/time"
        seconds=$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')
        cpu_samples[$mode.$engine]+=" $seconds"
        rss_samples[$mode.$engine]+=" $rss"
        name=$set
        [[ $mode == csv ]] && name=$set-csv
        sample "$name $engine us_per_line $(awk -v s="$seconds" -v l="$lines" 'BEGIN { print s * 1e6 / l }')"
        sample "$name $engine peak_mib $(awk -v k="$rss" 'BEGIN { print k / 1024 }')"
      done
    done
  done
  for mode in "${modes[@]}"; do
    for engine in "${engines[@]}"; do
      seconds=$(median ${cpu_samples[$mode.$engine]})
      peak=$(median ${rss_samples[$mode.$engine]})
      printf '%-9s %9s  %-8s %-9s %8.2f %11.3f %10.1f\n' "$set" "$lines" "$mode" "$engine" "$seconds" \
        "$(awk -v s="$seconds" -v l="$lines" 'BEGIN { print s * 1e6 / l }')" \
        "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')"
    done
  done
  unset cpu_samples rss_samples
  rm -f "$trace"
done
