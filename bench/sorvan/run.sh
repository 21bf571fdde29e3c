#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the ping-pong programs interleaved, several times, and prints the median nanoseconds
# per switch of each and sorvan's ratios to the others. "floor" is the bare switch of the
# six preserved registers; "floor+fp" is the same switch also keeping the floating-point
# control words, as sorvan and Boost.Context do.
# Usage: bench/sorvan/run.sh [BUILD_DIR]   (default build/ at the top of the tree)
# Environment: REPS (default 5), ROUND_TRIPS (default 10000000), CPU (default 1): every
# program runs on that one processor when taskset is there, which steadies the figures.
# SLOW_REPS (default REPS): how many of the runs include ucontext, the slowest peer.
# SAMPLES=f also appends every run's figure to f, one "sorvan pingpong PROGRAM ns_per_switch
# VALUE" a line.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../common/bench.sh
source "$here/../common/bench.sh"
build=$(bench_build "${1:-}") || exit 1
reps=${REPS:-5}
slow_reps=${SLOW_REPS:-$reps}
round_trips=${ROUND_TRIPS:-10000000}
peers=(floor floor+fp sorvan boost ucontext)

pin=()
if command -v taskset >/dev/null; then pin=(taskset -c "${CPU:-1}"); fi
program() { echo "$build/bin/sorvan_pingpong_${1%+fp}"; }
arguments() { if [ "${1%+fp}" != "$1" ]; then echo "$round_trips fp"; else echo "$round_trips"; fi; }

# sorvan and ucontext are built everywhere; Boost.Context only where it is found (Debian has
# none for a 32-bit x86 cross build), the bare switch only where it is written. A peer that
# is missing is said and left out.
present=()
for peer in "${peers[@]}"; do
  if [ -x "$(program "$peer")" ]; then
    present+=("$peer")
  elif [ "$peer" = sorvan ] || [ "$peer" = ucontext ]; then
    echo "missing $(program "$peer"): build the target sorvan_bench" >&2
    exit 1
  else
    case $peer in
      boost) why="it needs Boost.Context for the target, Debian's libboost-context-dev" ;;
      *) why="no bare switch for this architecture" ;;
    esac
    echo "left out: $peer ($(program "$peer") is not built: $why)" >&2
  fi
done
peers=("${present[@]}")
has_peer() { [[ " ${peers[*]} " == *" $1 "* ]]; }

declare -A times
for ((rep = 1; rep <= reps; rep++)); do
  for peer in "${peers[@]}"; do
    if [ "$peer" = ucontext ] && ((rep > slow_reps)); then continue; fi
    # shellcheck disable=SC2046
    t=$("${pin[@]}" "$(program "$peer")" $(arguments "$peer"))
    times[$peer]+="$t "
    if [ -n "${SAMPLES:-}" ]; then echo "sorvan pingpong $peer ns_per_switch $t" >>"$SAMPLES"; fi
  done
done

declare -A med
for peer in "${peers[@]}"; do
  med[$peer]=$(median <<<"${times[$peer]}")
done

if ((slow_reps < reps)); then
  echo "ping-pong, $round_trips round trips, median of $reps interleaved runs (ucontext: of $slow_reps)"
else
  echo "ping-pong, $round_trips round trips, median of $reps interleaved runs"
fi
printf '%-10s %12s %14s\n' program ns/switch "sorvan/this"
for peer in "${peers[@]}"; do
  printf '%-10s %12.2f %13.2fx\n' "$peer" "${med[$peer]}" \
    "$(awk -v s="${med[sorvan]}" -v p="${med[$peer]}" 'BEGIN { print s / p }')"
done
if has_peer floor; then
  awk -v s="${med[sorvan]}" -v f="${med[floor]}" -v p="${med[floor+fp]}" '
    BEGIN {
      printf "sorvan / floor    = %.2f (goal: at most 1.5)\n", s / f
      printf "sorvan / floor+fp = %.2f\n", s / p }'
fi
if has_peer boost; then
  awk -v s="${med[sorvan]}" -v b="${med[boost]}" \
    'BEGIN { printf "sorvan / boost    = %.2f (goal: at most 1.0)\n", s / b }'
fi
