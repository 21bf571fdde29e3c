#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs sorvan into a scratch prefix, moves the prefix elsewhere (an install must not
# depend on where it was made), and builds the README's example against it through
# pkg-config and through find_package, checking what it prints.
# Usage: installed_example.sh BUILD_DIR WORK_DIR EXAMPLE_C CC PKG_CONFIG VERSION [GENERATOR]
# In a cross build, SORVAN_EMULATOR (an emulator and its options, split at spaces) starts
# the programs, and CMAKE_TOOLCHAIN_FILE in the environment configures the CMake consumer.
set -eu
build=$1 work=$2 example=$3 cc=$4 pkg_config=$5 version=$6 generator=${7:-}
here=$(cd "$(dirname "$0")" && pwd)
expected="0 1 1 2 3 5 8 13 21 34"

check_output() { # WAY PROGRAM
  # shellcheck disable=SC2086
  output=$(${SORVAN_EMULATOR:-} "$2")
  if [ "$output" != "$expected" ]; then
    echo "$1: example printed \"$output\", expected \"$expected\"" >&2
    exit 1
  fi
}

# 1. Install, then move the prefix.
rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$work/installed" --component sorvan >/dev/null
mv "$work/installed" "$work/prefix"
prefix=$work/prefix

# 2. pkg-config: the flags, the version, and the object module it names.
PKG_CONFIG_PATH="$(dirname "$(find "$prefix" -name sorvan.pc)")"
export PKG_CONFIG_PATH
modversion=$("$pkg_config" --modversion sorvan)
if [ "$modversion" != "$version" ]; then
  echo "pkg-config --modversion sorvan says $modversion, the project version is $version" >&2
  exit 1
fi
# shellcheck disable=SC2046
"$cc" -o "$work/example_pc" "$example" $("$pkg_config" --cflags --libs sorvan)
check_output pkg-config "$work/example_pc"
# shellcheck disable=SC2046
"$cc" -o "$work/example_pc_object" "$example" $("$pkg_config" --cflags sorvan) \
  "$("$pkg_config" --variable=object sorvan)"
check_output "pkg-config object" "$work/example_pc_object"

# 3. find_package, through the library and through the object module.
set --
if [ -n "$generator" ]; then set -- -G "$generator"; fi
# The prefix lies outside a cross toolchain's sysroot, where its packages are looked for.
if [ -n "${CMAKE_TOOLCHAIN_FILE:-}" ]; then set -- "$@" -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=BOTH; fi
cmake -S "$here/consumers/find_package" -B "$work/find_package" "$@" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_PREFIX_PATH="$prefix" \
  -DSORVAN_EXPECTED_VERSION="$version" >"$work/configure.log" ||
  { cat "$work/configure.log" >&2; exit 1; }
cmake --build "$work/find_package" >"$work/build.log" || { cat "$work/build.log" >&2; exit 1; }
check_output find_package "$work/find_package/example"
check_output "find_package object" "$work/find_package/example_object"
