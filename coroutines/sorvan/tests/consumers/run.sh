#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds one of the consumer projects beside this script against the tree that holds sorvan
# and checks what its example prints.
# Usage: run.sh WAY TREE WORK_DIR CC GENERATOR
#   WAY is add_subdirectory, fetchcontent_dir or fetchcontent_git; TREE is the top of the
#   tree (the directory that holds VERSION and coroutines/sorvan). In a cross build,
#   SORVAN_EMULATOR (an emulator and its options, split at spaces) starts the example, and
#   CMAKE_TOOLCHAIN_FILE in the environment configures the consumer.
set -eu
way=$1 tree=$2 work=$3 cc=$4 generator=$5
here=$(cd "$(dirname "$0")" && pwd)
build=$work/build

rm -rf "$work"
mkdir -p "$work"
case $way in
  add_subdirectory)
    project=$here/add_subdirectory
    set -- -DSORVAN_SOURCE_DIR="$tree/coroutines/sorvan"
    object=$build/sorvan/sorvan.o ;;
  fetchcontent_dir)
    project=$here/fetchcontent
    set -- -DSORVAN_TREE="$tree"
    object=$build/_deps/sorvan-build/sorvan.o ;;
  fetchcontent_git)
    # A repository of what the tree holds now, committed or not.
    command -v git >/dev/null || { echo "no git: skipped"; exit 77; }
    repo=$work/repo
    mkdir -p "$repo/coroutines"
    cp "$tree/VERSION" "$repo/"
    cp -R "$tree/coroutines/sorvan" "$repo/coroutines/"
    git -C "$repo" init -q
    git -C "$repo" add -A
    git -C "$repo" -c user.name=consumer -c user.email=consumer@localhost \
      commit -q -m "sorvan as the tree holds it"
    project=$here/fetchcontent
    set -- -DSORVAN_GIT_URL="file://$repo" -DSORVAN_GIT_TAG="$(git -C "$repo" rev-parse HEAD)"
    object=$build/_deps/sorvan-build/sorvan.o ;;
  *)
    echo "unknown way: $way" >&2
    exit 2 ;;
esac

cmake -S "$project" -B "$build" -G "$generator" -DCMAKE_C_COMPILER="$cc" "$@" >"$work/configure.log" ||
  { cat "$work/configure.log" >&2; exit 1; }
cmake --build "$build" >"$work/build.log" || { cat "$work/build.log" >&2; exit 1; }

if [ ! -f "$object" ]; then
  echo "$way: no object module at $object" >&2
  exit 1
fi
# shellcheck disable=SC2086
output=$(${SORVAN_EMULATOR:-} "$build/example")
expected="0 1 1 2 3 5 8 13 21 34"
if [ "$output" != "$expected" ]; then
  echo "$way: example printed \"$output\", expected \"$expected\"" >&2
  exit 1
fi
