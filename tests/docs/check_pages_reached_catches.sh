#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Shows that check_pages_reached.sh names a page nothing links to and a page linked only from
# fenced code, and counts as reached a page behind a chain of links, a link with an anchor
# and a link to a directory (its README.md).
# Usage: check_pages_reached_catches.sh   (finds check_pages_reached.sh beside itself)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/docs/reference"
printf '# Project\n\n[the index](docs/README.md)\n' > "$work/README.md"
printf '# Index\n\n[design](design.md#the-picture) and [reference](reference/)\n' > "$work/docs/README.md"
printf '# Design\n\n## The picture\n\n[glossary](glossary.md)\n\n```\n[fenced](fenced.md)\n```\n' \
  > "$work/docs/design.md"
for page in glossary.md fenced.md orphan.md reference/README.md; do
  printf '# Page\n' > "$work/docs/$page"
done

output=$("$here/check_pages_reached.sh" "$work")
status=$?
expected="docs/fenced.md: no link from README.md leads to it
docs/orphan.md: no link from README.md leads to it
pages under docs: 6, 2 not reached from README.md"
if [ "$status" -eq 0 ] || [ "$output" != "$expected" ]; then
  echo "check_pages_reached.sh answered status $status and:"
  printf '%s\n' "$output"
  echo "instead of a failure with:"
  printf '%s\n' "$expected"
  exit 1
fi
echo "check_pages_reached.sh names the 2 pages nothing leads to and reaches the other 4"
