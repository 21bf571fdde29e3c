# SPDX-License-Identifier: MIT
# What the documentation checks read of a Markdown page; sourced by them.

# links_of PAGE: the target of each inline link of PAGE outside fenced code, one a line.
links_of() {
  awk '/^```/ { fenced = !fenced; next }
       !fenced {
         line = $0
         while (match(line, /\]\([^)]*\)/)) {
           target = substr(line, RSTART + 2, RLENGTH - 3)
           sub(/[ \t].*/, "", target)
           print target
           line = substr(line, RSTART + RLENGTH)
         }
       }' "$1"
}
