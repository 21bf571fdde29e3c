#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Shows that check_links.sh names a link to a missing file and a link to a missing heading,
# on this page and on another, and lets pass what is sound: a directory, a heading with
# punctuation in it, an address with a scheme, a link inside fenced code.
# Usage: check_links_catches.sh   (finds check_links.sh beside itself)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/docs/reference" "$work/examples/hello"
cat > "$work/docs/tutorial.md" <<'PAGE'
# Tutorial

## The console's line ends

[hello](../examples/hello), [lines](#the-consoles-line-ends),
[getch](reference/streams.md#getch-slot-38), [spec](https://example.org/a.md).

```
[not a link](nowhere.md)
```

[gone](../examples/missing) and [nothing](#no-such-heading),
[wrong slot](reference/streams.md#getch-slot-39).
PAGE
printf '# Streams\n\n### `getch` (slot 38)\n' > "$work/docs/reference/streams.md"

output=$("$here/check_links.sh" "$work")
status=$?
expected="docs/tutorial.md: the link ../examples/missing leads to nothing
docs/tutorial.md: the link #no-such-heading names no heading of tutorial.md
docs/tutorial.md: the link reference/streams.md#getch-slot-39 names no heading of streams.md
links: 6 in 2 pages, 3 broken"
if [ "$status" -eq 0 ] || [ "$output" != "$expected" ]; then
  echo "check_links.sh answered status $status and:"
  printf '%s\n' "$output"
  echo "instead of a failure with:"
  printf '%s\n' "$expected"
  exit 1
fi
echo "check_links.sh names the 3 broken links and passes the 3 sound ones"
