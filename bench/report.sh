#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every benchmark of bench/ in one run, and one table of what it measured: each figure, its
# peers and the ratios, then how the cost grows with the work, and two charts drawn by
# gnuplot. Each benchmark script interleaves the programs it compares, so that a noisy
# machine slows them alike; this script only chooses the repetitions and gathers the
# samples every script writes (SAMPLES=file).
#   bench/report.sh [BUILD_DIR]   (default build/ at the top of the tree; make bench builds it)
#   RUNS=n        repetitions of the fast programs (default 5)
#   SLOW_RUNS=n   repetitions of the slow peers, ucontext and SimPy (default 3)
#   RESULTS=dir   where the table, the charts and their data go (default bench-results/ in
#                 the build directory)
#   ONLY="…"      run only some of: figures streams console sorvan tarvo plexa tools (default all)
#   I386_BUILD=dir  the 32-bit x86 build whose figures the first section adds (default
#                 build-i386/ at the top of the tree, when it has been built)
#   FROM=dir      measure nothing: write the table and draw the charts again from the
#                 samples.txt and run.txt that an earlier run left in dir
# Needs Debian's gnuplot-nox, time, strace, python3-simpy and libboost-context-dev. A build
# without the Boost.Context peers (a 32-bit x86 build: Debian has no Boost.Context for its
# cross compiler) is measured without them, and the table says so.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=common/bench.sh
source "$here/common/bench.sh"
from=${FROM:-}
# The facts of the run beside its samples: when, where, how often and what was measured.
declare -A run_facts=()
if [[ -n $from ]]; then
  [[ -f $from/samples.txt && -f $from/run.txt ]] || { echo "no samples.txt and run.txt in $from" >&2; exit 1; }
  while read -r key value; do run_facts[$key]=$value; done <"$from/run.txt"
  build=""
  results=${RESULTS:-$from}
  runs=${run_facts[runs]} slow_runs=${run_facts[slow_runs]} only=${run_facts[only]}
else
  build=$(bench_build "${1:-}") || exit 1
  results=$(bench_results "$build")
  runs=${RUNS:-5}
  slow_runs=${SLOW_RUNS:-3}
  only=${ONLY:-figures streams console sorvan tarvo plexa tools}
fi
i386_build=${I386_BUILD:-$bench_root/build-i386}
# The chain lengths of tarvo's sweep: every decade, and the half-decades where its chain
# outgrows the caches; five million switches at each keep the slow peers within minutes.
sweep_ns="10 100 1000 3000 10000 30000 100000"
sweep_switches=5000000

for v in "$runs" "$slow_runs"; do
  [[ $v =~ ^[1-9][0-9]*$ ]] || { echo "RUNS and SLOW_RUNS must be positive counts, not '$v'" >&2; exit 1; }
done
missing=()
command -v gnuplot >/dev/null || missing+=(gnuplot-nox)
if [[ -z $from ]]; then
  [[ -x /usr/bin/time ]] || missing+=(time)
  command -v strace >/dev/null || missing+=(strace)
  /usr/bin/python3 -c 'import SimPy.Simulation' 2>/dev/null || missing+=(python3-simpy)
fi
if ((${#missing[@]})); then
  echo "missing: apt-get install -y ${missing[*]} (then rebuild: make)" >&2
  exit 1
fi
if [[ -n $build && ! -x $build/bin/tarvo_chain_boost ]]; then
  echo "no Boost.Context peers in $build (libboost-context-dev for the build's target): left out" >&2
fi
# A configured build directory is brought up to date, so that what is measured is the
# source as it stands.
if [[ -n $build && -f $build/build.ninja ]]; then
  cmake --build "$build" >&2
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
samples=$tmp/samples
details=$tmp/details
: >"$samples"
: >"$details"
mkdir -p "$results"

start=$EPOCHSECONDS
stage=0
stages=$(wc -w <<<"$only")
# The streams run at two sizes, so they make two stages.
[[ " $only " == *" streams "* ]] && stages=$((stages + 1))
progress() { echo "[report $(date +%H:%M:%S), $((EPOCHSECONDS - start)) s] $*" >&2; }
wants() { [[ " $only " == *" $1 "* ]]; }
# Runs one benchmark script with the given environment; its own table goes to the details.
run_script() {
  local name=$1
  shift
  stage=$((stage + 1))
  progress "$stage of $stages: $name"
  {
    echo "==== ${name%% (*}"
    env SAMPLES="$samples" "$@" "$build"
    echo
  } >>"$details"
}

# Runs the benchmarks, gathering their samples, and notes the facts of the run.
measure() {
  load_before=$(cut -d' ' -f1-3 /proc/loadavg)
  progress "RUNS=$runs, SLOW_RUNS=$slow_runs; about 14 minutes in all on a 15-core machine"
  # The figures first, each a ratio of processor time against its goal; the i386 ones when
  # that build is there.
  if wants figures; then
    stage=$((stage + 1))
    progress "$stage of $stages: the figures against their goals (about 2 minutes)"
    "$here/figures.py" --runs "$runs" --samples "$samples" "$build" "$i386_build" >"$tmp/figures"
    { echo "==== figures"; cat "$tmp/figures"; echo; } >>"$details"
  fi
  if wants streams; then
    run_script "streams, 16 MiB" MIB=16 RUNS="$runs" "$here/streams.sh"
    run_script "streams, 256 MiB" MIB=256 RUNS="$runs" "$here/streams.sh"
  fi
  wants console && run_script "console lines (strace: about a minute)" "$here/console_lines.sh"
  wants sorvan && run_script "sorvan ping-pong" REPS="$runs" SLOW_REPS="$slow_runs" "$here/sorvan/run.sh"
  # tarvo's second fixed case (n=10000) is left to the sweep, which measures that length too.
  wants tarvo && run_script "tarvo and its peers (about 4 minutes)" RUNS="$runs" SLOW_RUNS="$slow_runs" \
    MAIN_CASES="10000 500" SWEEP_NS="$sweep_ns" SWEEP_SWITCHES="$sweep_switches" \
    SWEEP_DAT="$tmp/switch_sweep.dat" "$here/tarvo/run.sh"
  # plexa's own count of write calls would trace 2.5 million lines under strace for minutes;
  # the console-lines benchmark counts the same lines' write calls.
  wants plexa && run_script "plexa and its peers (about 4 minutes)" REPS="$runs" SIMPY_REPS="$slow_runs" \
    BIG_REPS="$slow_runs" STRACE=0 SWEEP_DAT="$tmp/nodes_sweep.dat" "$here/plexa/run.sh"
  wants tools && run_script "plexa-stats' two engines (about 2 minutes)" RUNS="$slow_runs" "$here/tools/run.sh"
  load_after=$(cut -d' ' -f1-3 /proc/loadavg)
  progress "measured; writing the table and the charts"
  mem_gib=$(awk '/^MemTotal:/ { printf "%.0f", $2 / 1048576 }' /proc/meminfo)
  model=$(lscpu | awk -F': *' '/^Model name:/ { print $2; exit }')
  virt=$(lscpu | awk -F': *' '/^Hypervisor vendor:/ { print $2; exit }')
  run_facts=(
    [date]=$(date -u '+%Y-%m-%d %H:%M UTC')
    [seconds]=$((EPOCHSECONDS - start))
    [machine]="$model, $(nproc) CPUs, $mem_gib GiB${virt:+, a $virt virtual machine}; Linux $(uname -r)"
    [load_before]=$load_before
    [load_after]=$load_after
    [runs]=$runs
    [slow_runs]=$slow_runs
    [only]=$only
  )
}
if [[ -n $from ]]; then
  cp "$from/samples.txt" "$samples"
  [[ ! -f $from/details.txt ]] || cp "$from/details.txt" "$details"
else
  measure
fi

# Median, count, least and greatest value of every "bench case program metric".
declare -A med cnt lo hi
while read -r key4 m n l h; do
  med[$key4]=$m cnt[$key4]=$n lo[$key4]=$l hi[$key4]=$h
done < <(sort -k1,1 -k2,2 -k3,3 -k4,4 -k5,5g "$samples" | awk '
  function flush() { if (n) printf "%s %s %d %s %s\n", key, (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2, n, v[1], v[n] }
  { k = $1 "|" $2 "|" $3 "|" $4; if (k != key) { flush(); key = k; n = 0 } v[++n] = $5 }
  END { flush() }')
has() { [[ -n ${med["$1|$2|$3|$4"]:-} ]]; }
m() { echo "${med["$1|$2|$3|$4"]}"; }
count() { echo "${cnt["$1|$2|$3|$4"]}"; }
# Spread of the samples: greatest less least, as a share of the median.
spread() {
  awk -v l="${lo["$1|$2|$3|$4"]}" -v h="${hi["$1|$2|$3|$4"]}" -v m="${med["$1|$2|$3|$4"]}" \
    'BEGIN { if (m > 0) printf "%.0f%%", (h - l) / m * 100; else print "-" }'
}
calc() { awk "BEGIN { print $* }"; }
# The k that tarvo's sweep uses at chain length n.
sweep_k() { awk -v s="$sweep_switches" -v n="$1" 'BEGIN { k = int(s / (2 * (n + 1)) + 0.5) - 1; print (k < 1) ? 1 : k }'; }
fmt() {
  awk -v v="$1" 'BEGIN {
    a = v < 0 ? -v : v
    if (a >= 100) printf "%.0f", v; else if (a >= 10) printf "%.1f", v; else if (a >= 1) printf "%.2f", v; else printf "%.3f", v }'
}

# The table: a figure's line holds its own value, and each peer follows on a line of its own
# with its value and the ratio (ours / peer: above 1, ours costs more).
table=$tmp/table
line_format='%-38s %-10s %8s %4s %6s   %-24s %8s %4s %9s\n'
figure_name="" figure_unit="" figure_value="" figure_runs="" figure_spread=""
figure() {  # name unit value runs spread
  figure_name=$1 figure_unit=$2 figure_value=$3 figure_runs=$4 figure_spread=$5 figure_shown=0
}
figure_shown=0
peer() {  # name value runs
  local ratio shown=""
  ratio=$(awk -v o="$figure_value" -v p="$2" 'BEGIN { if (p > 0) printf "%.2fx", o / p; else print "-" }')
  # The figure's own columns are written on its first line only.
  ((figure_shown)) || shown=$(fmt "$figure_value")
  # shellcheck disable=SC2059
  printf "$line_format" "$figure_name" "$figure_unit" "$shown" "$figure_runs" "$figure_spread" \
    "$1" "$(fmt "$2")" "$3" "$ratio" >>"$table"
  figure_name="" figure_unit="" figure_runs="" figure_spread="" figure_shown=1
}
alone() {  # a figure with no peer
  # shellcheck disable=SC2059
  printf "$line_format" "$figure_name" "$figure_unit" "$(fmt "$figure_value")" "$figure_runs" "$figure_spread" "" "" "" "" >>"$table"
}
section() { printf '%s\n' "$*" >>"$table"; }

: >"$table"
# shellcheck disable=SC2059
printf "$line_format" "figure" "unit" "ours" "runs" "spread" "peer" "peer" "runs" "ours/peer" >>"$table"

if wants streams; then
  section "-- disc streams: the inline put and get, and the byte cursor, on the runtime; stdio's putc_unlocked and getc_unlocked"
  for size in 16MiB 256MiB; do
    has streams "$size" runtime write_seconds || continue
    bytes=$(m streams "$size" - bytes)
    for d in write read; do
      per() { calc "$(m streams "$size" "$1" "${d}_seconds") * 1e9 / $bytes"; }
      peer_name="stdio putc_unlocked"
      [[ $d == read ]] && peer_name="stdio getc_unlocked"
      figure "stream $d, ${size/MiB/ MiB}, inline put/get" "ns/byte" "$(per runtime)" \
        "$(count streams "$size" runtime "${d}_seconds")" "$(spread streams "$size" runtime "${d}_seconds")"
      peer "$peer_name" "$(per stdio)" "$(count streams "$size" stdio "${d}_seconds")"
      if has streams "$size" cursor "${d}_seconds"; then
        figure "stream $d, ${size/MiB/ MiB}, byte cursor" "ns/byte" "$(per cursor)" \
          "$(count streams "$size" cursor "${d}_seconds")" "$(spread streams "$size" cursor "${d}_seconds")"
        peer "$peer_name" "$(per stdio)" "$(count streams "$size" stdio "${d}_seconds")"
      fi
    done
  done
fi
if wants console; then
  section "-- console: a million lines shaped as a traced plexa run's, to a file; write calls counted by strace"
  figure "console: write calls a line" "calls" "$(calc "$(m console lines runtime writes) / $(m console lines runtime lines)")" 1 ""
  peer "goal" 1 ""
fi
if wants sorvan; then
  section "-- sorvan ping-pong, 10 million round trips, pinned to one CPU"
  figure "sorvan ping-pong" "ns/switch" "$(m sorvan pingpong sorvan ns_per_switch)" "$(count sorvan pingpong sorvan ns_per_switch)" \
    "$(spread sorvan pingpong sorvan ns_per_switch)"
  for p in "floor:bare switch" "floor+fp:bare switch + FP control" "boost:Boost.Context" "ucontext:ucontext"; do
    has sorvan pingpong "${p%%:*}" ns_per_switch || continue
    peer "${p#*:}" "$(m sorvan pingpong "${p%%:*}" ns_per_switch)" "$(count sorvan pingpong "${p%%:*}" ns_per_switch)"
  done
fi
if wants tarvo; then
  section "-- tarvo's chain of n copy coroutines, k numbers: whole process time / 2(n+1)(k+1) switches"
  tarvo_cases=("10000 500")
  for n in $sweep_ns; do tarvo_cases+=("$(sweep_k "$n") $n"); done
  for c in "${tarvo_cases[@]}"; do
    read -r k n <<<"$c"
    key="n=$n,k=$k"
    has tarvo "$key" tarvo seconds || continue
    sw=$((2 * (n + 1) * (k + 1)))
    ns() { calc "$(m tarvo "$key" "$1" seconds) * 1e9 / $sw"; }
    figure "tarvo n=$n k=$k" "ns/switch" "$(ns tarvo)" "$(count tarvo "$key" tarvo seconds)" "$(spread tarvo "$key" tarvo seconds)"
    for p in "boost:Boost.Context" "ucontext:ucontext" "floor:bare switch"; do
      has tarvo "$key" "${p%%:*}" seconds || continue
      peer "${p#*:}" "$(ns "${p%%:*}")" "$(count tarvo "$key" "${p%%:*}" seconds)"
    done
  done
  # Memory per coroutine: tarvo's chain holds n+3 coroutines with its reaper, Boost's n+2.
  per_co() { calc "($(m tarvo "n=$2,k=$3" "$1" peak_kib) - $(m tarvo n=0,k=0 "$1" peak_kib)) * 1024 / ($2 + $4)"; }
  for c in "100000 10" "1000000 1"; do
    read -r n k <<<"$c"
    figure "memory per coroutine, n=$n" "bytes" "$(per_co tarvo "$n" "$k" 3)" "$(count tarvo "n=$n,k=$k" tarvo peak_kib)" \
      "$(spread tarvo "n=$n,k=$k" tarvo peak_kib)"
    if has tarvo "n=$n,k=$k" boost peak_kib; then
      peer "Boost.Context" "$(per_co boost "$n" "$k" 2)" "$(count tarvo "n=$n,k=$k" boost peak_kib)"
    else
      alone
    fi
  done
  for n in 100000 1000000; do
    figure "create+delete, n=$n k=1" "s" "$(m tarvo "n=$n,k=1" tarvo memory_seconds)" "$(count tarvo "n=$n,k=1" tarvo memory_seconds)" \
      "$(spread tarvo "n=$n,k=1" tarvo memory_seconds)"
    if has tarvo "n=$n,k=1" boost memory_seconds; then
      peer "Boost.Context" "$(m tarvo "n=$n,k=1" boost memory_seconds)" "$(count tarvo "n=$n,k=1" boost memory_seconds)"
    else
      alone
    fi
  done
  has tarvo n=0,k=0 boost peak_kib || section "   (no Boost.Context peer in this build)"
fi
plexa_sweep=()
if wants plexa; then
  section "-- plexa: whole process time; the peer is the same model as a plain C++ state machine"
  for s in "defaults:defaults (-n 500)" "big:-n 100000 -s 1000000" "traced:traced (-t)"; do
    set=${s%%:*}
    has plexa "$set" plexa seconds || continue
    figure "plexa ${s#*:}" "s" "$(m plexa "$set" plexa seconds)" "$(count plexa "$set" plexa seconds)" "$(spread plexa "$set" plexa seconds)"
    peer "state machine" "$(m plexa "$set" floor seconds)" "$(count plexa "$set" floor seconds)"
    if has plexa "$set" simpy seconds; then peer "SimPy" "$(m plexa "$set" simpy seconds)" "$(count plexa "$set" simpy seconds)"; fi
  done
  if has plexa traced plexa writes; then
    figure "plexa traced: write calls a line" "calls" "$(calc "$(m plexa traced plexa writes) / $(m plexa traced plexa lines)")" 1 ""
    peer "goal" 1 ""
  fi
  if has plexa million plexa seconds; then
    figure "plexa -n 1000000" "s" "$(m plexa million plexa seconds)" "$(count plexa million plexa seconds)" ""
    alone
    figure "plexa -n 1000000: peak memory a node" "bytes" "$(calc "$(m plexa million plexa peak_kib) * 1024 / 1e6")" \
      "$(count plexa million plexa peak_kib)" ""
    alone
  fi
  section "-- plexa's sweep of the network's size, -s 100000 -p 1000: whole process time / messages processed"
  # The sweep's sizes are those the samples hold, in increasing order.
  mapfile -t plexa_sweep < <(printf '%s\n' "${!med[@]}" | awk -F'|' '$1 == "plexa" && $2 ~ /^n=/ && $3 == "plexa" && $4 == "seconds" { print substr($2, 3) }' | sort -n)
  for n in "${plexa_sweep[@]}"; do
    msgs=$(m plexa "n=$n" plexa messages)
    per() { calc "$(m plexa "n=$n" "$1" seconds) * 1e9 / $msgs"; }
    figure "plexa -n $n ($msgs messages)" "ns/message" "$(per plexa)" "$(count plexa "n=$n" plexa seconds)" \
      "$(spread plexa "n=$n" plexa seconds)"
    peer "state machine" "$(per floor)" "$(count plexa "n=$n" floor seconds)"
  done
fi

if wants tools; then
  section "-- plexa-stats: processor time a trace line and peak memory; the peer is its Python engine"
  for s in "defaults:defaults" "long:-s 3000000" "defaults-csv:defaults, CSVs" "long-csv:-s 3000000, CSVs"; do
    set=${s%%:*}
    has tools "$set" compiled us_per_line || continue
    figure "plexa-stats ${s#*:}" "µs/line" "$(m tools "$set" compiled us_per_line)" \
      "$(count tools "$set" compiled us_per_line)" "$(spread tools "$set" compiled us_per_line)"
    peer "Python engine" "$(m tools "$set" python us_per_line)" "$(count tools "$set" python us_per_line)"
    figure "plexa-stats ${s#*:}: peak" "MiB" "$(m tools "$set" compiled peak_mib)" \
      "$(count tools "$set" compiled peak_mib)" ""
    peer "Python engine" "$(m tools "$set" python peak_mib)" "$(count tools "$set" python peak_mib)"
  done
fi

# How the cost grows with the work, from the same medians.
growth=$tmp/growth
: >"$growth"
if wants streams && has streams 16MiB runtime write_seconds && has streams 256MiB runtime write_seconds; then
  for d in write read; do
    awk -v a="$(m streams 16MiB runtime "${d}_seconds")" -v b="$(m streams 256MiB runtime "${d}_seconds")" \
      -v sa="$(m streams 16MiB stdio "${d}_seconds")" -v sb="$(m streams 256MiB stdio "${d}_seconds")" -v d="$d" 'BEGIN {
      printf "per byte, stream %s: 16x the bytes take %.1fx the time (%.2f -> %.2f ns/byte; stdio %.2f -> %.2f)\n",
        d, b / a, a * 1e9 / 16777216, b * 1e9 / 268435456, sa * 1e9 / 16777216, sb * 1e9 / 268435456 }' >>"$growth"
  done
fi
if wants tarvo; then
  first=${sweep_ns%% *} last=${sweep_ns##* }
  kf=$(sweep_k "$first") kl=$(sweep_k "$last")
  for p in "tarvo:tarvo" "boost:Boost.Context" "floor:bare switch" "ucontext:ucontext"; do
    who=${p%%:*}
    has tarvo "n=$first,k=$kf" "$who" seconds || continue
    awk -v a="$(m tarvo "n=$first,k=$kf" "$who" seconds)" -v b="$(m tarvo "n=$last,k=$kl" "$who" seconds)" \
      -v sa=$((2 * (first + 1) * (kf + 1))) -v sb=$((2 * (last + 1) * (kl + 1))) -v who="${p#*:}" -v f="$first" -v l="$last" 'BEGIN {
      printf "per switch, %s: chain n=%d -> %d (%dx longer): %.1f -> %.1f ns/switch (%.1fx)\n",
        who, f, l, l / f, a * 1e9 / sa, b * 1e9 / sb, (b / sb) / (a / sa) }' >>"$growth"
  done
  if has tarvo n=0,k=0 boost peak_kib; then
    awk -v a="$(per_co tarvo 100000 10 3)" -v b="$(per_co tarvo 1000000 1 3)" \
      -v ba="$(per_co boost 100000 10 2)" -v bb="$(per_co boost 1000000 1 2)" 'BEGIN {
      printf "memory per coroutine: n=100000 -> 1000000: tarvo %.0f -> %.0f bytes, Boost.Context %.0f -> %.0f\n", a, b, ba, bb }' >>"$growth"
  else
    awk -v a="$(per_co tarvo 100000 10 3)" -v b="$(per_co tarvo 1000000 1 3)" 'BEGIN {
      printf "memory per coroutine: n=100000 -> 1000000: tarvo %.0f -> %.0f bytes\n", a, b }' >>"$growth"
  fi
  for who in tarvo boost; do
    has tarvo n=100000,k=1 "$who" memory_seconds || continue
    awk -v a="$(m tarvo n=100000,k=1 "$who" memory_seconds)" -v b="$(m tarvo n=1000000,k=1 "$who" memory_seconds)" \
      -v ua="$(m tarvo n=100000,k=1 "$who" user_seconds)" -v ub="$(m tarvo n=1000000,k=1 "$who" user_seconds)" \
      -v who="$who" 'BEGIN {
      printf "per coroutine, %s create+delete: 10x the coroutines take %.1fx the wall time, %.1fx the user CPU time\n",
        (who == "boost") ? "Boost.Context" : who, b / a, ub / ua }' >>"$growth"
  done
fi
if wants plexa && ((${#plexa_sweep[@]} >= 2)); then
  a=${plexa_sweep[0]} b=${plexa_sweep[-1]}
  for who in plexa floor; do
    awk -v na="$a" -v nb="$b" -v ta="$(m plexa "n=$a" "$who" seconds)" -v tb="$(m plexa "n=$b" "$who" seconds)" \
      -v ma="$(m plexa "n=$a" plexa messages)" -v mb="$(m plexa "n=$b" plexa messages)" \
      -v who="$( [[ $who == floor ]] && echo "state machine" || echo plexa)" 'BEGIN {
      printf "per message, %s: nodes %d -> %d (%dx), messages %.1fx: run time %.1fx, %.0f -> %.0f ns/message (%.1fx)\n",
        who, na, nb, nb / na, mb / ma, tb / ta, ta * 1e9 / ma, tb * 1e9 / mb, (tb / mb) / (ta / ma) }' >>"$growth"
  done
fi

# The charts' data: the medians, then the least and the greatest of the runs, which the
# charts draw as bars; the charts name the run's date and machine.
least() { echo "${lo["$1|$2|$3|$4"]}"; }
greatest() { echo "${hi["$1|$2|$3|$4"]}"; }
chart() {  # name, then the notes under its title
  # gnuplot takes the text in single quotes, so the machine's name loses any of its own.
  local run="run of ${run_facts[date]} on ${run_facts[machine]//\'/}"
  gnuplot -e "data='$results/$1.dat'; out='$results/$1.png'; run='$run'; runs='$2'" "$here/charts/$1.gp"
}
if wants tarvo; then
  {
    echo "# n k switches, then ns per switch of tarvo boost ucontext floor: medians, then least and greatest of each"
    for n in $sweep_ns; do
      k=$(sweep_k "$n")
      sw=$((2 * (n + 1) * (k + 1)))
      line="$n $k $sw"
      # A peer this build lacks is NaN, which gnuplot leaves out.
      for who in tarvo boost ucontext floor; do
        if has tarvo "n=$n,k=$k" "$who" seconds; then
          line+=" $(calc "$(m tarvo "n=$n,k=$k" "$who" seconds) * 1e9 / $sw")"
        else
          line+=" NaN"
        fi
      done
      for who in tarvo boost ucontext floor; do
        if has tarvo "n=$n,k=$k" "$who" seconds; then
          line+=" $(calc "$(least tarvo "n=$n,k=$k" "$who" seconds) * 1e9 / $sw")"
          line+=" $(calc "$(greatest tarvo "n=$n,k=$k" "$who" seconds) * 1e9 / $sw")"
        else
          line+=" NaN NaN"
        fi
      done
      echo "$line"
    done
  } >"$results/switch_sweep.dat"
  chart switch_sweep "points: medians of $runs runs ($slow_runs for ucontext); bars: the least and the greatest"
fi
if wants plexa && ((${#plexa_sweep[@]})); then
  {
    echo "# nodes messages plexa_s floor_s plexa_ns_per_message floor_ns_per_message (medians)," \
      "plexa_least_s plexa_greatest_s floor_least_s floor_greatest_s"
    for n in "${plexa_sweep[@]}"; do
      msgs=$(m plexa "n=$n" plexa messages)
      p=$(m plexa "n=$n" plexa seconds) f=$(m plexa "n=$n" floor seconds)
      echo "$n $msgs $p $f $(calc "$p * 1e9 / $msgs") $(calc "$f * 1e9 / $msgs")" \
        "$(least plexa "n=$n" plexa seconds) $(greatest plexa "n=$n" plexa seconds)" \
        "$(least plexa "n=$n" floor seconds) $(greatest plexa "n=$n" floor seconds)"
    done
  } >"$results/nodes_sweep.dat"
  chart nodes_sweep "points: medians of $runs runs; bars: the least and the greatest"
fi

# The report: the machine, the table, the growth, and what the runs were.
{
  echo "Performance report, ${run_facts[date]}, ${run_facts[seconds]} s"
  echo "machine: ${run_facts[machine]}"
  echo "load average before ${run_facts[load_before]}, after ${run_facts[load_after]}"
  echo "medians of the runs column: $runs for the fast programs, $slow_runs for the slow ones (ucontext, SimPy, plexa's"
  echo "big set), 1 for the counts and the million-node run; the programs compared take turns;"
  echo "spread = (greatest - least) / median; ours/peer above 1: ours costs more"
  echo
  if wants figures; then
    echo "The figures against their goals (processor time, pinned, the programs taking turns; medians):"
    "$here/figures.py" --table-from "$samples" | sed 's/^/  /'
    echo
  fi
  sed 's/ *$//' "$table"
  if [[ -s $growth ]]; then
    echo
    echo "How the cost grows with the work:"
    sed 's/^/  /' "$growth"
  fi
} >"$results/report.txt"
if [[ -z $from || ! $results -ef $from ]]; then
  cp "$samples" "$results/samples.txt"
  cp "$details" "$results/details.txt"
  for key in date seconds machine load_before load_after runs slow_runs only; do
    echo "$key ${run_facts[$key]}"
  done >"$results/run.txt"
fi
cat "$results/report.txt"
progress "done: $results/report.txt, details.txt (each script's own tables), samples.txt, run.txt, and the charts"
