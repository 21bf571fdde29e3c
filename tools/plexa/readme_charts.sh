#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Draws the pictures of the tools' charts in docs/tools.md again, from the build's plexa: the three
# charts of plexa-stats for a run with plexa's defaults, and plexa-sweep's chart of small
# networks' counts over ten seeds, where the intervals show.
#   tools/plexa/readme_charts.sh [BUILD_DIR]   (default build/; make builds it)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
images=$root/docs/images
size=900x540
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$build/bin/plexa" -t | "$here/plexa-stats" -q --charts "$scratch" --size "$size"
for chart in queue_length utilisation messages; do
  cp "$scratch/$chart.png" "$images/plexa-stats-$chart.png"
done
"$here/plexa-sweep" --plexa "$build/bin/plexa" -n 2:12 -s 2000 -p 100,400 --seeds 10 --quiet \
  --runs "$scratch/runs.csv" --chart "$images/plexa-sweep.png" --size "$size" > /dev/null
ls -l "$images"
