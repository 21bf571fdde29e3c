#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# plexa-sweep --responses against the same traced runs piped through plexa-stats by
# xargs -P: plexa -t (500 nodes, stop time STOP, SEEDS seeds), JOBS at a time, taking turns.
# Both read every trace line through the same statistics; the difference is plexa-sweep's
# own share (its threads, the pipe, the figures and tables). Reported: the median wall and
# processor time of each, and their ratio.
#   bench/tools/plexa_sweep_responses.sh [BUILD_DIR]   (default build/; make builds it)
#   RUNS=n   repetitions (default 3)     JOBS=k   runs at once (default 4)
#   STOP=t   plexa's stop time (default 100000)   SEEDS=k   runs a sweep (default 16)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
default_runs=3 default_seeds=16 default_stop=100000
# shellcheck source=sweep_common.sh
source "$here/sweep_common.sh"
for ((run = 0; run < runs; run++)); do
  measure sweep "$sweep" --plexa "$plexa" -n 500 -s "$stop" --seeds "$seeds" -j "$jobs" --quiet \
    --responses --runs "$scratch/runs.csv"
  measure xargs sh -c "seq 0 $((seeds - 1)) | xargs -P $jobs -I{} sh -c '$plexa -n 500 -s $stop -r {} -t | $stats -q'"
done
medians
printf '%-36s %8s %8s\n' "$seeds traced runs of -s $stop, $jobs at once" "wall s" "CPU s"
printf '%-36s %8.2f %8.2f\n' "plexa-sweep --responses" "$sweep_wall" "$sweep_cpu"
printf '%-36s %8.2f %8.2f\n' "xargs -P, plexa -t | plexa-stats" "$xargs_wall" "$xargs_cpu"
awk -v sw="$sweep_wall" -v xw="$xargs_wall" -v sc="$sweep_cpu" -v xc="$xargs_cpu" \
  'BEGIN { printf "wall time ratio %.2fx, processor time ratio %.2fx\n", sw / xw, sc / xc }'
