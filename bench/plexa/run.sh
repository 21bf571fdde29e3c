#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# plexa against its floor (the same model as a plain C++ state machine, bench/plexa/floor.cpp)
# and against the same model in SimPy (bench/plexa/plexa_simpy.py, Debian's python3-simpy).
# The peers run interleaved, REPS times each; the table shows medians and ratios. Every
# peer's "Messages processed" count must equal plexa's, and the traced outputs must be the
# same bytes.
#
# Then: write system calls of the traced default run (strace), the run with a million nodes
# (time and peak memory), and plexa's and the floor's time against the number of nodes,
# written to RESULTS/plexa/nodes_sweep.dat (default bench-results/ in the build directory,
# beside report.sh's own files).
#
# Usage: bench/plexa/run.sh [BUILD_DIR]   (default build/ at the top of the tree)
# Environment: REPS (default 3), SIMPY_REPS (default REPS) how many of the runs include
# SimPy, BIG_REPS (default REPS) how many include the big set, SIMPY_BIG=1 runs SimPy on the
# big set too (minutes per run), STRACE=0 skips the system-call count, MILLION=0 skips the
# million-node run, SWEEP=0 skips the sweep, SWEEP_DAT=f writes the sweep there instead,
# SAMPLES=f also appends every run's figures to f, one "plexa SET PROGRAM METRIC VALUE" a line.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../common/bench.sh
source "$here/../common/bench.sh"
build=$(bench_build "${1:-}") || exit 1
reps=${REPS:-3}
simpy_reps=${SIMPY_REPS:-$reps}
big_reps=${BIG_REPS:-$reps}
sample() { if [[ -n ${SAMPLES:-} ]]; then echo "plexa $*" >>"$SAMPLES"; fi; }
python=/usr/bin/python3

plexa=$build/bin/plexa
floor=$build/bin/plexa_floor
simpy=$here/plexa_simpy.py
for p in "$plexa" "$floor"; do
  [[ -x $p ]] || { echo "missing $p: build the project first" >&2; exit 1; }
done
"$python" -c 'import SimPy.Simulation' 2>/dev/null || { echo "SimPy is needed: apt-get install python3-simpy" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

sets=(defaults big traced)
declare -A set_args=([defaults]="" [big]="-n 100000 -s 1000000 -p 1000" [traced]="-t")
peers=(plexa floor simpy)
command_of() {
  case $1 in
    plexa) echo "$plexa" ;;
    floor) echo "$floor" ;;
    simpy) echo "$python $simpy" ;;
  esac
}
runs_on() { [[ $1 != simpy || $2 != big || ${SIMPY_BIG:-0} == 1 ]]; }

count_of() { tr -d '\r' <"$1" | awk '/^Messages processed:/ { print $3 }'; }

# Runs one peer on one set; standard output goes to a file. Prints the seconds taken.
run_once() {
  local peer=$1 set=$2 out=$3 start end
  start=$(date +%s%N)
  # shellcheck disable=SC2046,SC2086
  $(command_of "$peer") ${set_args[$set]} >"$out"
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }'
}

declare -A times
for ((rep = 1; rep <= reps; rep++)); do
  for set in "${sets[@]}"; do
    for peer in "${peers[@]}"; do
      runs_on "$peer" "$set" || continue
      [[ $peer == simpy ]] && ((rep > simpy_reps)) && continue
      [[ $set == big ]] && ((rep > big_reps)) && continue
      out=$tmp/$peer.$set
      t=$(run_once "$peer" "$set" "$out")
      times[$peer.$set]+="$t "
      plexa_count=$(count_of "$tmp/plexa.$set")
      peer_count=$(count_of "$out")
      sample "$set" "$peer" seconds "$t"
      sample "$set" "$peer" messages "$peer_count"
      if [[ $peer_count != "$plexa_count" ]]; then
        echo "$peer on '$set': $peer_count messages processed, plexa $plexa_count" >&2
        exit 1
      fi
      if [[ $set == traced && $peer != plexa ]] && ! cmp -s "$tmp/plexa.traced" "$out"; then
        echo "$peer's trace differs from plexa's" >&2
        exit 1
      fi
    done
  done
done

if ((simpy_reps < reps || big_reps < reps)); then
  echo "plexa benchmark: medians of $reps interleaved runs, SimPy's of $simpy_reps, the big set's of $big_reps (seconds)"
else
  echo "plexa benchmark: medians of $reps interleaved runs (seconds)"
fi
printf '%-9s %-30s %10s %10s %10s %12s %12s\n' set arguments plexa floor simpy plexa/floor simpy/plexa
for set in "${sets[@]}"; do
  p=$(median "${times[plexa.$set]}")
  f=$(median "${times[floor.$set]}")
  s=-
  if runs_on simpy "$set"; then s=$(median "${times[simpy.$set]}"); fi
  awk -v set="$set" -v args="${set_args[$set]:-(defaults)}" -v p="$p" -v f="$f" -v s="$s" -v c="$(count_of "$tmp/plexa.$set")" 'BEGIN {
    sp = s == "-" ? "-" : sprintf("%.1f", s / p)
    printf "%-9s %-30s %10.3f %10.3f %10s %12.2f %12s   (%d messages)\n", set, args, p, f, s, p / f, sp, c
  }'
done
if ! runs_on simpy big; then echo "SimPy skipped on 'big' (SIMPY_BIG=1 runs it; each run takes minutes)"; fi
echo "every count equals plexa's; the traced outputs are the same bytes"

if [[ ${STRACE:-1} != 0 ]]; then
  command -v strace >/dev/null || { echo "strace is needed (apt-get install strace)" >&2; exit 1; }
  strace -c -f -e trace=write -o "$tmp/strace" "$plexa" -t >"$tmp/strace.out"
  writes=$(awk '$NF == "write" { print $4 }' "$tmp/strace")
  lines=$(tr -cd '\n' <"$tmp/strace.out" | wc -c)
  awk -v w="$writes" -v l="$lines" 'BEGIN { printf "\ntraced defaults: %d lines, %d write calls, %.3f per line (goal 1)\n", l, w, w / l }'
  sample traced plexa writes "$writes"
  sample traced plexa lines "$lines"
fi

if [[ ${MILLION:-1} != 0 ]]; then
  [[ -x /usr/bin/time ]] || { echo "/usr/bin/time is needed (apt-get install time)" >&2; exit 1; }
  start=$(date +%s%N)
  /usr/bin/time -v -o "$tmp/million.time" "$plexa" -n 1000000 >"$tmp/million.out"
  end=$(date +%s%N)
  awk -F': ' '/Elapsed \(wall clock\)/ { t = $2 } /Maximum resident set size/ { m = $2 }
    END { printf "-n 1000000: %s elapsed, peak memory %.0f MiB", t, m / 1024 }' "$tmp/million.time"
  echo ", $(count_of "$tmp/million.out") messages processed"
  sample million plexa seconds "$(awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }')"
  sample million plexa peak_kib "$(awk -F': ' '/Maximum resident set size/ { print $2 + 0 }' "$tmp/million.time")"
  sample million plexa messages "$(count_of "$tmp/million.out")"
fi

if [[ ${SWEEP:-1} != 0 ]]; then
  # One stop time and processing bound for every size: with many nodes most of the time is
  # spent travelling, so the count levels off near three messages per time unit, and the
  # million-node run stays within a few seconds.
  stop=100000
  maxproc=1000
  dat=${SWEEP_DAT:-$(bench_results "$build")/plexa/nodes_sweep.dat}
  mkdir -p "$(dirname "$dat")"
  echo "# nodes stop maxproc messages plexa_s floor_s plexa_ns_per_message floor_ns_per_message" >"$dat"
  for n in 500 5000 50000 500000 1000000; do
    set_args[sweep]="-n $n -s $stop -p $maxproc"
    pt="" ft=""
    for ((rep = 1; rep <= reps; rep++)); do
      t=$(run_once plexa sweep "$tmp/sweep.plexa")
      pt+="$t "
      sample "n=$n" plexa seconds "$t"
      t=$(run_once floor sweep "$tmp/sweep.floor")
      ft+="$t "
      sample "n=$n" floor seconds "$t"
    done
    c=$(count_of "$tmp/sweep.plexa")
    sample "n=$n" plexa messages "$c"
    [[ $c == "$(count_of "$tmp/sweep.floor")" ]] || { echo "floor's count differs at -n $n" >&2; exit 1; }
    p=$(median "$pt")
    f=$(median "$ft")
    awk -v n=$n -v s=$stop -v m=$maxproc -v c="$c" -v p="$p" -v f="$f" \
      'BEGIN { printf "%d %d %d %d %.3f %.3f %.0f %.0f\n", n, s, m, c, p, f, p / c * 1e9, f / c * 1e9 }' >>"$dat"
  done
  echo
  echo "nodes sweep (-s $stop -p $maxproc), written to $dat:"
  cat "$dat"
fi
