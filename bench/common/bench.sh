# SPDX-License-Identifier: MIT
# What the benchmark scripts share, sourced by each: where the build and the results are,
# found from this file's place in the tree, and the median of a run's samples.
#   build=$(bench_build "${1:-}") || exit 1
#   results=$(bench_results "$build")
bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# The build directory, absolute: the one given, or build/ at the top of this tree.
bench_build() {
  local dir=${1:-$bench_root/build}
  (cd "$dir" 2>/dev/null && pwd) || { echo "no build directory $dir: run make first" >&2; return 1; }
}

# Where results go: RESULTS, or bench-results/ in the build directory.
bench_results() { echo "${RESULTS:-$1/bench-results}"; }

# The median of the numbers given as arguments, or else on standard input; of an even
# count, the mean of the middle two.
median() {
  if (($#)); then echo "$*"; else cat; fi | tr -s ' \t' '\n\n' | grep . | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
