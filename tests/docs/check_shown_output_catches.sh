#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Shows that check_shown_output.sh names a shown output that differs from the printed one (in
# a line, and by a blank line at the end), a run that fails and a command it cannot run, and
# lets pass what is sound: quoted arguments, a comment after the command, two commands in one
# block, blank lines, the console's carriage returns, and what is not a run of build/bin.
# Usage: check_shown_output_catches.sh   (finds check_shown_output.sh beside itself)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
# A stand-in program that writes each argument on a line of its own, as the console writes
# lines (CR LF CR), and a blank line for an empty one; given "fail" it ends with status 3.
cat > "$work/bin/lines" <<'PROGRAM'
#!/bin/sh
for word in "$@"; do
  [ "$word" = fail ] && exit 3
  printf '%s\r\n\r' "$word"
done
PROGRAM
chmod +x "$work/bin/lines"
cat > "$work/page.md" <<'PAGE'
# Page

$ build/bin/lines not fenced, not run

```sh
$ build/bin/lines one "two words" ''     # a comment
one
two words

$ build/bin/lines
```

```
$ ls
anything
$ build/bin/lines three
three
```

```
$ build/bin/lines four
five
$ build/bin/lines six
six

$ build/bin/lines fail
$ build/bin/lines one | tr a b
```
PAGE

output=$("$here/check_shown_output.sh" "$work/bin" "$work/page.md")
status=$?
page=$work/page.md
expected="$page:21: \`build/bin/lines four\` prints otherwise than shown (- shown, + printed):
@@ -1 +1 @@
-five
+four
$page:23: \`build/bin/lines six\` prints otherwise than shown (- shown, + printed):
@@ -1,2 +1 @@
 six
-
$page:26: \`build/bin/lines fail\` ended with status 3
$page:27: \`build/bin/lines one | tr a b\` is not one program with its arguments
shown runs: 7 in 1 pages, 4 not as printed"
if [ "$status" -eq 0 ] || [ "$output" != "$expected" ]; then
  echo "check_shown_output.sh answered status $status and:"
  printf '%s\n' "$output"
  echo "instead of a failure with:"
  printf '%s\n' "$expected"
  exit 1
fi
echo "check_shown_output.sh names the 4 wrong runs and passes the 3 sound ones"
