#!/usr/bin/env bash
# Disc-stream throughput: 256 MiB written through wrch and read back through getch on the
# runtime, against the same through stdio's putc_unlocked and getc_unlocked.
#   bench/streams.sh [BUILD_DIR]   (default /work/main/build)
set -euo pipefail

build=${1:-/work/main/build}
mib=${MIB:-256}
runs=${RUNS:-3}
runtime=$build/bin/bench_streams
peer=$build/bin/bench_streams_stdio
for p in "$runtime" "$peer"; do
  [[ -x $p ]] || { echo "missing $p: build the bench targets first" >&2; exit 1; }
done

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
file=$dir/data

# Best wall time in seconds of $runs runs of the command; its report must be the same
# every time.
best_time() {
  local best="" report="" t0 t1 out
  for ((i = 0; i < runs; i++)); do
    t0=$EPOCHREALTIME
    out=$("$@" | tr -d '\r' | grep -o 'sum -\?[0-9]*')
    t1=$EPOCHREALTIME
    [[ -z $report || $report == "$out" ]] || { echo "reports differ: $report / $out" >&2; exit 1; }
    report=$out
    best=$(awk -v a="$t0" -v b="$t1" -v best="$best" 'BEGIN { t = b - a; print (best == "" || t < best) ? t : best }')
  done
  echo "$best $report"
}

declare -A seconds sums
for who in runtime peer; do
  prog=$runtime
  [[ $who == peer ]] && prog=$peer
  read -r seconds[$who.write] sums[$who.write] _ < <(best_time "$prog" write "$file" "$mib")
  read -r seconds[$who.read] sums[$who.read] _ < <(best_time "$prog" read "$file")
  rm -f "$file"
done
for dir_ in write read; do
  [[ ${sums[runtime.$dir_]} == "${sums[peer.$dir_]}" ]] || { echo "runtime and stdio disagree on $dir_" >&2; exit 1; }
done

bytes=$((mib << 20))
rate() { awk -v b="$bytes" -v t="$1" 'BEGIN { printf "%.0f", b / t / 1e6 }'; }
printf '%-7s %12s %12s %8s\n' "" "runtime MB/s" "stdio MB/s" "ratio"
for d in write read; do
  r=$(rate "${seconds[runtime.$d]}")
  s=$(rate "${seconds[peer.$d]}")
  printf '%-7s %12s %12s %7.2fx\n' "$d" "$r" "$s" "$(awk -v r="$r" -v s="$s" 'BEGIN { print s / r }')"
done
echo "($mib MiB each way, best of $runs runs; ratio = stdio / runtime, goal at most 2x)"
