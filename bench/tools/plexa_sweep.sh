#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# plexa-sweep's own cost: the same runs of plexa (500 nodes, stop time STOP, SEEDS seeds)
# through plexa-sweep and through xargs -P, both JOBS at a time, taking turns. Reported:
# the median wall time of each, and plexa-sweep's processor time beyond xargs' (its
# interpreter, the threads that wait on the runs, the parsing and the tables), a run.
#   bench/tools/plexa_sweep.sh [BUILD_DIR]   (default build/; make builds it)
#   RUNS=n   repetitions (default 5)     JOBS=k   runs at once (default 4)
#   STOP=t   plexa's stop time (default 1000000, its own)   SEEDS=k   runs a sweep (default 60)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
default_runs=5 default_seeds=60 default_stop=1000000
# shellcheck source=sweep_common.sh
source "$here/sweep_common.sh"
for ((run = 0; run < runs; run++)); do
  measure sweep "$sweep" --plexa "$plexa" -n 500 -s "$stop" --seeds "$seeds" -j "$jobs" --quiet \
    --runs "$scratch/runs.csv"
  measure xargs sh -c "seq 0 $((seeds - 1)) | xargs -P $jobs -I{} $plexa -n 500 -s $stop -r {}"
done
medians
printf '%-28s %8s %8s\n' "$seeds runs of -s $stop, $jobs at once" "wall s" "CPU s"
printf '%-28s %8.2f %8.2f\n' "plexa-sweep" "$sweep_wall" "$sweep_cpu"
printf '%-28s %8.2f %8.2f\n' "xargs -P" "$xargs_wall" "$xargs_cpu"
awk -v sw="$sweep_wall" -v xw="$xargs_wall" -v sc="$sweep_cpu" -v xc="$xargs_cpu" -v n="$seeds" \
  'BEGIN { printf "wall time ratio %.2fx; plexa-sweep costs %.1f ms of CPU a run beyond xargs\n", sw / xw, (sc - xc) * 1000 / n }'
