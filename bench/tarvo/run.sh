#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Coroutine switching: tarvo's chain against the same chain on Boost.Context fibers, glibc
# ucontext and a bare hand-written switch, side by side in one run; then tarvo's memory per
# coroutine, its teardown at two sizes, and a chain-length sweep, also written as data.
#   bench/tarvo/run.sh [BUILD_DIR]   (default build/ at the top of the tree)
#   RUNS=n        repetitions of every measurement, interleaved; the median is shown (default 3)
#   SLOW_RUNS=n   how many of those runs include ucontext, the slowest peer (default RUNS)
#   MAIN_CASES="k n,…"  the cases measured beside the sweep (default "10000 500,1000 10000")
#   SWEEP_NS="…"  the chain lengths of the sweep (default "10 100 1000 10000 100000")
#   SWEEP_SWITCHES=s  about how many switches each length of the sweep makes (default 10000000)
#   RESULTS=dir   the sweep's data goes to RESULTS/tarvo/switch_sweep.dat (default
#                 bench-results/ in the build directory, beside report.sh's own files)
#   SWEEP_DAT=f   the sweep's data file itself
#   SAMPLES=f     also append every run's figures to f, one "tarvo CASE PROGRAM METRIC VALUE" a line
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../common/bench.sh
source "$here/../common/bench.sh"
build=$(bench_build "${1:-}") || exit 1
runs=${RUNS:-3}
slow_runs=${SLOW_RUNS:-$runs}
sweep_ns=${SWEEP_NS:-10 100 1000 10000 100000}
samples=${SAMPLES:-}
sweep_dat=${SWEEP_DAT:-$(bench_results "$build")/tarvo/switch_sweep.dat}
sweep_switches=${SWEEP_SWITCHES:-10000000}

[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "RUNS must be a positive count, not '$runs'" >&2; exit 1; }
[[ $slow_runs =~ ^[1-9][0-9]*$ ]] || { echo "SLOW_RUNS must be a positive count, not '$slow_runs'" >&2; exit 1; }
((slow_runs <= runs)) || slow_runs=$runs
[[ -x /usr/bin/time ]] || { echo "missing /usr/bin/time: apt-get install -y time" >&2; exit 1; }

programs=(tarvo boost ucontext floor)
peers=(boost ucontext floor)
declare -A exe=(
  [tarvo]=$build/bin/tarvo
  [boost]=$build/bin/tarvo_chain_boost
  [ucontext]=$build/bin/tarvo_chain_ucontext
  [floor]=$build/bin/tarvo_chain_floor
)
# tarvo and ucontext are built everywhere. Boost.Context is built only where it is found
# (Debian has none for a 32-bit x86 cross build) and the bare switch only where it is
# written: a missing one is said and left out, with its columns.
missing=0
present=()
for who in "${programs[@]}"; do
  if [[ -x ${exe[$who]} ]]; then
    present+=("$who")
  elif [[ $who == boost || $who == floor ]]; then
    echo "left out: $who (${exe[$who]} is not built)" >&2
  else
    echo "missing ${exe[$who]}" >&2
    missing=1
  fi
done
if ((missing)); then
  echo "build them first: cmake --build $build --target tarvo_bench" >&2
  exit 1
fi
[[ -x ${exe[boost]} ]] || echo "(tarvo_chain_boost is built only when Boost.Context is found: apt-get install -y libboost-context-dev)" >&2
programs=("${present[@]}")
peers=("${present[@]:1}")
# The memory and teardown figures compare tarvo with Boost.Context alone.
memory_programs=(tarvo)
[[ -x ${exe[boost]} ]] && memory_programs+=(boost)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# tarvo runs with no arguments at its defaults, so that its defaults are what is measured.
args_for() {
  local who=$1 k=$2 n=$3
  if [[ $who == tarvo && $k == 10000 && $n == 500 ]]; then return; fi
  echo "-k $k -n $n"
}

# A run counts only if it succeeded; tarvo must also have said what it sent and that it finished.
check_run() {
  local who=$1 k=$2 n=$3 status=$4
  if ((status != 0)); then
    echo "$who -k $k -n $n failed with status $status:" >&2
    cat "$tmp/out" "$tmp/err" >&2
    exit 1
  fi
  if [[ $who == tarvo ]]; then
    local text
    text=$(tr -d '\r' <"$tmp/out")
    if [[ $text != *"Tarvo sending $k numbers via $n copy coroutines"* || $text != *"Tarvo done"* ]]; then
      echo "tarvo -k $k -n $n did not run to its end; its output was:" >&2
      cat "$tmp/out" >&2
      exit 1
    fi
  fi
}

sample() { if [[ -n $samples ]]; then echo "tarvo n=$3,k=$2 $1 $4 $5" >>"$samples"; fi; }  # who k n metric value

# Seconds of wall time of one run, appended to seconds[who k n].
declare -A seconds
time_run() {
  local who=$1 k=$2 n=$3 t0 t1 status=0 args t
  args=$(args_for "$who" "$k" "$n")
  t0=$EPOCHREALTIME
  # shellcheck disable=SC2086
  "${exe[$who]}" $args >"$tmp/out" 2>"$tmp/err" || status=$?
  t1=$EPOCHREALTIME
  check_run "$who" "$k" "$n" "$status"
  t=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }')
  seconds["$who $k $n"]+="$t "
  sample "$who" "$k" "$n" seconds "$t"
}

# Wall time, peak resident set size (KiB) and CPU seconds in user and kernel mode (both from
# /usr/bin/time -v) of one run, appended to seconds, peak_kib, user_s and sys_s[who k n].
declare -A peak_kib user_s sys_s
memory_run() {
  local who=$1 k=$2 n=$3 t0 t1 status=0 args t
  args=$(args_for "$who" "$k" "$n")
  t0=$EPOCHREALTIME
  # shellcheck disable=SC2086
  /usr/bin/time -v -o "$tmp/time" "${exe[$who]}" $args >"$tmp/out" 2>"$tmp/err" || status=$?
  t1=$EPOCHREALTIME
  check_run "$who" "$k" "$n" "$status"
  t=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }')
  seconds["$who $k $n"]+="$t "
  local kib user sys
  kib=$(awk -F: '/Maximum resident set size/ { print $2 + 0 }' "$tmp/time")
  [[ -n $kib ]] || { echo "no peak RSS in /usr/bin/time's report for $who -k $k -n $n" >&2; exit 1; }
  user=$(awk -F: '/User time/ { print $2 + 0 }' "$tmp/time")
  sys=$(awk -F: '/System time/ { print $2 + 0 }' "$tmp/time")
  peak_kib["$who $k $n"]+="$kib "
  user_s["$who $k $n"]+="$user "
  sys_s["$who $k $n"]+="$sys "
  sample "$who" "$k" "$n" memory_seconds "$t"
  sample "$who" "$k" "$n" peak_kib "$kib"
  sample "$who" "$k" "$n" user_seconds "$user"
  sample "$who" "$k" "$n" sys_seconds "$sys"
}

switches() { echo $((2 * ($2 + 1) * ($1 + 1))); }  # k n

ns_per_switch() {  # who k n
  awk -v s="$(median "${seconds["$1 $2 $3"]}")" -v c="$(switches "$2" "$3")" 'BEGIN { printf "%.2f", s * 1e9 / c }'
}

# The cases, as "k n". The sweep's k makes about SWEEP_SWITCHES switches at each chain length.
IFS=, read -r -a main_cases <<<"${MAIN_CASES:-10000 500,1000 10000}"
sweep_cases=()
for n in $sweep_ns; do
  k=$(awk -v s="$sweep_switches" -v n="$n" 'BEGIN { k = int(s / (2 * (n + 1)) + 0.5) - 1; print (k < 1) ? 1 : k }')
  sweep_cases+=("$k $n")
done
memory_cases=("0 0" "10 100000" "1 1000000")
teardown_cases=("1 100000" "1 1000000")

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for ((r = 1; r <= runs; r++)); do
  echo "run $r of $runs ..." >&2
  for c in "${main_cases[@]}" "${sweep_cases[@]}"; do
    read -r k n <<<"$c"
    for who in "${programs[@]}"; do
      [[ $who == ucontext ]] && ((r > slow_runs)) && continue
      time_run "$who" "$k" "$n"
    done
  done
  for c in "${memory_cases[@]}"; do
    read -r k n <<<"$c"
    for who in "${memory_programs[@]}"; do memory_run "$who" "$k" "$n"; done
  done
  for who in "${memory_programs[@]}"; do memory_run "$who" 1 100000; done
done

# One table: ns per switch of every program, and tarvo's ratio to each peer.
row() {  # label k n
  local label=$1 k=$2 n=$3
  local -A ns
  for who in "${programs[@]}"; do ns[$who]=$(ns_per_switch "$who" "$k" "$n"); done
  printf '%-24s %12s' "$label" "$(switches "$k" "$n")"
  for who in "${programs[@]}"; do printf ' %9s' "${ns[$who]}"; done
  for who in "${peers[@]}"; do
    printf ' %10s' "$(awk -v t="${ns[tarvo]}" -v p="${ns[$who]}" 'BEGIN { printf "%.2fx", t / p }')"
  done
  printf '\n'
}

cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
echo
echo "machine: $cpu, $(nproc) CPUs; load average before $load_before, after $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "Nanoseconds per switch: run time of the whole process (set-up and teardown included) / 2(n+1)(k+1);"
if ((slow_runs < runs)); then
  echo "median of $runs interleaved runs (ucontext: of the first $slow_runs); ratio = tarvo / peer (below 1: tarvo is faster)"
else
  echo "median of $runs interleaved runs; ratio = tarvo / peer (below 1: tarvo is faster)"
fi
echo
printf '%-24s %12s' "case" "switches"
for who in "${programs[@]}"; do printf ' %9s' "$who"; done
for who in "${peers[@]}"; do printf ' %10s' "t/$who"; done
printf '\n'
for c in "${main_cases[@]}"; do
  read -r k n <<<"$c"
  if [[ -z $(args_for tarvo "$k" "$n") ]]; then row "defaults n=$n k=$k" "$k" "$n"; else row "n=$n k=$k" "$k" "$n"; fi
done
for c in "${sweep_cases[@]}"; do
  read -r k n <<<"$c"
  row "sweep n=$n k=$k" "$k" "$n"
done

# Peak memory per coroutine: tarvo's chain holds n+3 coroutines (its reaper too), Boost's n+2.
kib() { median "${peak_kib["$1 $2 $3"]}"; }
per_co() {  # who k n coroutines
  awk -v p="$(kib "$1" "$2" "$3")" -v b="$(kib "$1" 0 0)" -v c="$4" 'BEGIN { printf "%.0f", (p - b) * 1024 / c }'
}
echo
echo "Peak memory (maximum resident set size, /usr/bin/time -v, median of $runs runs);"
echo "bytes per coroutine = (peak - peak at -n 0 -k 0) / coroutines (tarvo n+3 with its reaper, Boost n+2)"
echo
mib() { awk -v v="$(kib "$1" "$2" "$3")" 'BEGIN { printf "%.1f", v / 1024 }'; }
if [[ -x ${exe[boost]} ]]; then
  printf '%-24s %11s %11s %11s %11s %12s\n' "case" "tarvo MiB" "tarvo B/co" "boost MiB" "boost B/co" "tarvo/boost"
else
  printf '%-24s %11s %11s\n' "case" "tarvo MiB" "tarvo B/co"
fi
for c in "10 100000" "1 1000000"; do
  read -r k n <<<"$c"
  t=$(per_co tarvo "$k" "$n" $((n + 3)))
  printf '%-24s %11s %11s' "n=$n k=$k" "$(mib tarvo "$k" "$n")" "$t"
  if [[ -x ${exe[boost]} ]]; then
    b=$(per_co boost "$k" "$n" $((n + 2)))
    printf ' %11s %11s %12s' "$(mib boost "$k" "$n")" "$b" \
      "$(awk -v t="$t" -v b="$b" 'BEGIN { printf "%.2fx", t / b }')"
  fi
  printf '\n'
done
printf '%-24s %11s' "baseline n=0 k=0" "$(mib tarvo 0 0)"
[[ ! -x ${exe[boost]} ]] || printf ' %11s %11s' "" "$(mib boost 0 0)"
printf '\n'

# Teardown linearity: with k = 1 the run is set-up, four switches per hand-over and the
# deletion of every coroutine, so ten times the chain should take about ten times as long.
# Wall time also holds the kernel's first touch of every page, which varies from run to run
# on a shared machine, so the CPU time in user and kernel mode is shown beside it.
echo
echo "Teardown linearity (k=1: create, 2 numbers through the chain, delete every coroutine;"
echo "median seconds: wall, and CPU in user and kernel mode)"
echo
printf '%-24s' "case"
for who in "${memory_programs[@]}"; do printf ' %9s %9s %9s' "$who" "user" "sys"; done
printf '\n'
teardown_row() {  # label, then a function of (who, k, n) giving one figure
  local label=$1 figure=$2
  printf '%-24s' "$label"
  for who in "${memory_programs[@]}"; do
    for from in seconds user_s sys_s; do printf ' %9s' "$("$figure" "$who" "$from")"; done
  done
  printf '\n'
}
for c in "${teardown_cases[@]}"; do
  read -r k n <<<"$c"
  at_size() { local -n of=$2; awk -v v="$(median "${of["$1 $k $n"]}")" 'BEGIN { printf "%.3f", v }'; }
  teardown_row "n=$n k=$k" at_size
done
growth() {
  local -n of=$2
  awk -v a="$(median "${of["$1 1 100000"]}")" -v b="$(median "${of["$1 1 1000000"]}")" \
    'BEGIN { if (a > 0) printf "%.1fx", b / a; else print "-" }'
}
teardown_row "ratio (expected ~10)" growth

# The sweep's data for a chart: ns per switch by chain length.
mkdir -p "$(dirname "$sweep_dat")"
{
  echo "n k switches ${programs[*]}"
  for c in "${sweep_cases[@]}"; do
    read -r k n <<<"$c"
    line="$n $k $(switches "$k" "$n")"
    for who in "${programs[@]}"; do line+=" $(ns_per_switch "$who" "$k" "$n")"; done
    echo "$line"
  done
} >"$sweep_dat"
echo
echo "sweep data (ns per switch by n): $sweep_dat"
