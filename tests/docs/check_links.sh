#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every relative link of the Markdown pages under ROOT leads somewhere: to a file or a
# directory that is there and, for page.md#anchor or #anchor, to a heading of that page. Run on
# the source tree and on an installed documentation directory, where the same links must hold.
# Links inside fenced code blocks and links with a scheme (https:, mailto:) are left alone.
# Usage: check_links.sh ROOT   (directories of ROOT named build* are not searched)
set -uo pipefail
root=$(cd "${1:?usage: check_links.sh ROOT}" && pwd)

# anchors_of PAGE: the anchor of each heading of PAGE, made as the Markdown renderers make it:
# lower case, every character but letters, digits, blanks, '-' and '_' dropped, blanks as '-'.
anchors_of() {
  awk '/^```/ { fenced = !fenced; next }
       !fenced && /^#+ / {
         h = tolower($0); sub(/^#+ +/, "", h); gsub(/[^a-z0-9 _-]/, "", h); gsub(/ /, "-", h)
         print h
       }' "$1"
}

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=markdown_links.sh
source "$here/markdown_links.sh"

pages=0 links=0 broken=0
while IFS= read -r -d '' page; do
  pages=$((pages + 1))
  dir=$(dirname "$page")
  shown=${page#"$root"/}
  while IFS= read -r target; do
    case $target in
      "" | *:*) continue ;;
    esac
    links=$((links + 1))
    path=${target%%#*}
    anchor=
    [[ $target == *"#"* ]] && anchor=${target#*#}
    file=$page
    if [ -n "$path" ]; then
      file=$dir/$path
      if [ ! -e "$file" ]; then
        echo "$shown: the link $target leads to nothing"
        broken=$((broken + 1))
        continue
      fi
    fi
    if [ -n "$anchor" ] && [[ $file == *.md ]] && ! anchors_of "$file" | grep -qxF -- "$anchor"; then
      echo "$shown: the link $target names no heading of $(basename "$file")"
      broken=$((broken + 1))
    fi
  done < <(links_of "$page")
done < <(find "$root" -name 'build*' -prune -o -name .git -prune -o -name '*.md' -type f -print0)

if [ "$pages" -eq 0 ]; then
  echo "no Markdown page under $root"
  exit 1
fi
echo "links: $links in $pages pages, $broken broken"
[ "$broken" -eq 0 ]
