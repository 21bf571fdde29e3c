# SPDX-License-Identifier: MIT
# shellcheck shell=bash disable=SC2034,SC2154  # its variables are set and used by the scripts that source it
# What plexa_sweep.sh and plexa_sweep_responses.sh share: sourced by them (not run) after
# they set default_runs, default_seeds and default_stop, with the build directory as $1.
# It sets build, sweep, stats, plexa, runs, jobs, seeds, stop and scratch, and gives
# measure NAME COMMAND... and medians, which sets sweep_wall, xargs_wall, sweep_cpu and
# xargs_cpu from the runs measured as "sweep" and "xargs".
set -euo pipefail
# shellcheck source=../common/bench.sh
source "$here/../common/bench.sh"
build=$(bench_build "${1:-}") || exit 1
sweep=$bench_root/tools/plexa/plexa-sweep
stats=$bench_root/tools/plexa/plexa-stats
plexa=$build/bin/plexa
runs=${RUNS:-$default_runs}
jobs=${JOBS:-4}
seeds=${SEEDS:-$default_seeds}
stop=${STOP:-$default_stop}
[[ $runs =~ ^[1-9][0-9]*$ && $jobs =~ ^[1-9][0-9]*$ && $seeds =~ ^[1-9][0-9]*$ && $stop =~ ^[0-9]+$ ]] ||
  { echo "RUNS, JOBS, SEEDS and STOP are counts" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

measure() {  # measure NAME COMMAND...: appends "wall cpu" to $scratch/NAME
  local name=$1
  shift
  /usr/bin/time -f '%e %U %S' -o "$scratch/time" "$@" > /dev/null
  awk '{ print $1, $2 + $3 }' "$scratch/time" >> "$scratch/$name"
}

medians() {
  sweep_wall=$(cut -d' ' -f1 "$scratch/sweep" | median)
  xargs_wall=$(cut -d' ' -f1 "$scratch/xargs" | median)
  sweep_cpu=$(cut -d' ' -f2 "$scratch/sweep" | median)
  xargs_cpu=$(cut -d' ' -f2 "$scratch/xargs" | median)
}
