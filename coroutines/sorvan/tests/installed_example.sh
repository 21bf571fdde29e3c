#!/bin/sh
# Installs sorvan into a scratch prefix, builds the README's example with pkg-config and
# checks what it prints.
# Usage: installed_example.sh BUILD_DIR PREFIX EXAMPLE_C CC PKG_CONFIG
set -eu
build=$1 prefix=$2 example=$3 cc=$4 pkg_config=$5

rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" --component sorvan
export PKG_CONFIG_PATH="$(dirname "$(find "$prefix" -name sorvan.pc)")"
# shellcheck disable=SC2046
"$cc" -o "$prefix/example" "$example" $("$pkg_config" --cflags --libs sorvan)
output=$("$prefix/example")
expected="0 1 1 2 3 5 8 13 21 34"
if [ "$output" != "$expected" ]; then
  echo "example printed \"$output\", expected \"$expected\"" >&2
  exit 1
fi
