#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every Markdown page under ROOT/docs can be reached from ROOT/README.md by following relative
# links, so that a newcomer who starts at the README finds it; a page that nothing leads to is
# named. A link to a directory leads to its README.md. Run on the source tree and on an
# installed documentation directory. Links inside fenced code blocks are not followed.
# Usage: check_pages_reached.sh ROOT
set -uo pipefail
root=$(cd "${1:?usage: check_pages_reached.sh ROOT}" && pwd)
if [ ! -f "$root/README.md" ]; then
  echo "no README.md under $root"
  exit 1
fi

# links_of PAGE: the path of each inline relative link of PAGE outside fenced code, one a line.
links_of() {
  awk '/^```/ { fenced = !fenced; next }
       !fenced {
         line = $0
         while (match(line, /\]\([^)]*\)/)) {
           target = substr(line, RSTART + 2, RLENGTH - 3)
           sub(/[ \t].*/, "", target)
           sub(/#.*/, "", target)
           if (target != "" && target !~ /:/) print target
           line = substr(line, RSTART + RLENGTH)
         }
       }' "$1"
}

declare -A reached=()
queue=("$root/README.md")
reached[$root/README.md]=1
while [ "${#queue[@]}" -gt 0 ]; do
  page=${queue[0]}
  queue=("${queue[@]:1}")
  while IFS= read -r target; do
    file=$(realpath -m "$(dirname "$page")/$target")
    [ -d "$file" ] && file=$file/README.md
    if [[ $file == *.md ]] && [ -f "$file" ] && [ -z "${reached[$file]:-}" ]; then
      reached[$file]=1
      queue+=("$file")
    fi
  done < <(links_of "$page")
done

pages=0 missed=0
while IFS= read -r -d '' page; do
  pages=$((pages + 1))
  if [ -z "${reached[$page]:-}" ]; then
    echo "${page#"$root"/}: no link from README.md leads to it"
    missed=$((missed + 1))
  fi
done < <(find "$root/docs" -name '*.md' -type f -print0 2>/dev/null | sort -z)
echo "pages under docs: $pages, $missed not reached from README.md"
[ "$missed" -eq 0 ]
