#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Draws the pictures of the tools' charts in docs/tools.md again, from the build's plexa: the four
# charts of plexa-stats for a run with plexa's defaults and a warm-up MSER-5 chooses, and
# plexa-sweep's chart of small networks' counts over ten seeds, where the intervals show, and
# a study of the mean wait against the network's size, its precision asked for.
#   tools/plexa/readme_charts.sh [BUILD_DIR]   (default build/; make builds it)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
images=$root/docs/images
size=900x540
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Run in the scratch directory through links to the tools and plexa, so that the captions name
# no directory of this machine but the scratch one.
cd "$scratch"
ln -s "$build/bin/plexa" plexa
ln -s "$here/plexa-stats" plexa-stats
ln -s "$here/plexa-sweep" plexa-sweep
./plexa -t > trace.txt
./plexa-stats -q --warmup auto --charts charts --size "$size" --plexa ./plexa trace.txt
for chart in queue_length utilisation messages warmup; do
  cp "charts/$chart.png" "$images/plexa-stats-$chart.png"
done
./plexa-sweep --plexa ./plexa -n 2:12 -s 2000 -p 100,400 --seeds 10 --quiet --runs runs.csv \
  --chart sweep.png --size "$size" > /dev/null
cp sweep.png "$images/plexa-sweep.png"
./plexa-sweep --plexa ./plexa -n 100,200,500,1000,2000 -s 200000 --responses --warmup 10000 \
  --precision 0.01 --seeds 5 --quiet --runs study-runs.csv --summary study.csv \
  --chart study.png --chart-of mean_wait --log-x --size "$size" > /dev/null
cp study.png "$images/plexa-sweep-study.png"
ls -l "$images"
