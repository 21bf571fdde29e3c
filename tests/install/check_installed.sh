#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The runtime as a user gets it: installs the build into a scratch prefix (then moves the
# prefix, so that only a relocatable install passes), builds every example out of the tree
# against it, once through find_package(wordrt) and once through pkg-config, and runs them;
# then the same from the Debian packages, unpacked into a scratch root. sorvan's installed
# example is checked both ways as well, and so is the checked variant of the library where
# the build makes one.
# Usage: check_installed.sh [BUILD_DIR [PACKAGE_DIR [TOOLCHAIN_FILE [EMULATOR...]]]]
#   (default build, no packages, native). For a cross build, TOOLCHAIN_FILE configures the
#   CMake consumers, CC and CXX name the cross compilers for the pkg-config lines, and
#   EMULATOR with its options (e.g. qemu-aarch64 -L /usr/aarch64-linux-gnu) starts every
#   program built for the target.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$source_dir/build}" && pwd)
packages=${2:-}
toolchain=${3:+$(cd "$(dirname "$3")" && pwd)/$(basename "$3")}
emulator=("${@:4}")
version=$(head -n 1 "$source_dir/VERSION")
cxx=${CXX:-c++}
cc=${CC:-cc}
pkg_config=${PKG_CONFIG:-pkg-config}
# The Python the installed tools run on (their #! line).
python=${PYTHON3:-/usr/bin/python3}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
passed=0 failed=0

# A cross consumer looks for packages outside the toolchain's sysroot too (the scratch
# prefix), and pkg-config sees none of the build machine's own .pc files.
cmake_cross=()
if [ -n "$toolchain" ]; then
  cmake_cross=(--toolchain "$toolchain" -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=BOTH)
  export PKG_CONFIG_LIBDIR=$scratch/no-build-machine-pc
fi

pass() { passed=$((passed + 1)); echo "ok:   $*"; }
fail() { failed=$((failed + 1)); echo "FAIL: $*"; }

# Every directory of examples/ is one program, named for its directory; they are built from the
# copy installed beside the tutorial, which must therefore be whole.
examples=()
for dir in "$source_dir"/examples/*/; do
  compgen -G "$dir*.cpp" > /dev/null && examples+=("$(basename "$dir")")
done

# The arguments an example needs to run at all (the tutorial's own runs); the others run bare.
declare -A example_args=([generator]="30")

# check_run LABEL PROGRAM: hello's output must be exact; any other example must end with 0.
check_run() {
  local label=$1 program=$2 name output status
  name=$(basename "$program")
  local -a args
  read -r -a args <<< "${example_args[$name]:-}"
  if [ ! -x "$program" ]; then
    fail "$label: $name was not built"
    return
  fi
  output=$(timeout 60 "${emulator[@]}" "$program" "${args[@]}" < /dev/null | od -An -c | tr -s ' \n' ' ')
  status=${PIPESTATUS[0]}
  if [ "$status" -ne 0 ]; then
    fail "$label: $name ended with status $status"
  elif [ "$name" = hello ] && [ "$output" != "$(printf 'Hello, world!\r\n\r' | od -An -c | tr -s ' \n' ' ')" ]; then
    fail "$label: hello printed$output"
  else
    pass "$label: $name runs"
  fi
}

# The examples through find_package: the installed examples/CMakeLists.txt as a project of its
# own, as the tutorial builds them.
check_cmake() {
  local label=$1 root=$2 work=$scratch/$1-cmake name program
  local examples_dir=$root/share/doc/wordrt/examples
  if [ ! -f "$examples_dir/CMakeLists.txt" ]; then
    fail "$label: no examples/CMakeLists.txt in share/doc/wordrt"
    return
  fi
  cmake -S "$examples_dir" -B "$work" -G Ninja "${cmake_cross[@]}" -DCMAKE_PREFIX_PATH="$root" \
    > "$work.log" 2>&1 && cmake --build "$work" >> "$work.log" 2>&1
  if [ $? -ne 0 ]; then
    fail "$label: the examples do not build with find_package(wordrt) (log below)"
    tail -n 30 "$work.log"
    return
  fi
  for name in "${examples[@]}"; do
    program=$(find "$work" -type f -name "$name" -perm -u+x | head -n 1)
    check_run "$label find_package" "${program:-$work/$name}"
  done
}

# The examples through pkg-config, one compiler line each, as docs/building.md shows.
check_pkg_config() {
  local label=$1 root=$2 work=$scratch/$1-pc name flags pc_dir got
  mkdir -p "$work"
  pc_dir=$(dirname "$(find "$root" -name wordrt.pc | head -n 1)")
  got=$(PKG_CONFIG_PATH=$pc_dir "$pkg_config" --modversion wordrt)
  if [ "$got" = "$version" ]; then pass "$label: pkg-config gives version $got"
  else fail "$label: pkg-config gives version '$got', VERSION says $version"; fi
  flags=$(PKG_CONFIG_PATH=$pc_dir "$pkg_config" --cflags --libs wordrt) || {
    fail "$label: pkg-config finds no wordrt"
    return
  }
  for name in "${examples[@]}"; do
    # shellcheck disable=SC2086
    # No -std: the .pc file's Cflags carry the standard, as the imported target does.
    if "$cxx" -o "$work/$name" "$root/share/doc/wordrt/examples/$name"/*.cpp $flags > "$work/$name.log" 2>&1; then
      check_run "$label pkg-config" "$work/$name"
    else
      fail "$label pkg-config: $name does not build"
      cat "$work/$name.log"
    fi
  done
}

# check_headers LABEL ROOT: the tree's headers are all installed, the interface under word/ and
# the internals its inline code needs under word/internal/, and each compiles on its own with
# pkg-config's flags alone, so that none leans on a header the install does not have.
check_headers() {
  local label=$1 root=$2 include pc_dir flags header missing=0 broken=0
  include=$(find "$root" -type d -path '*/include/wordrt' | head -n 1)
  pc_dir=$(dirname "$(find "$root" -name wordrt.pc | head -n 1)")
  flags=$(PKG_CONFIG_PATH=$pc_dir "$pkg_config" --cflags wordrt) || {
    fail "$label: pkg-config finds no wordrt for the headers"
    return
  }
  while read -r header; do
    if [ ! -f "$include/$header" ]; then
      fail "$label: $header is not installed under include/wordrt"
      missing=1
    fi
  done < <(cd "$source_dir/runtime/include" && find word -name '*.h' | sort)
  [ "$missing" -eq 0 ] && pass "$label: every header of runtime/include is installed"
  while read -r header; do
    # shellcheck disable=SC2086
    if ! printf '#include "%s"\n' "$header" | "$cxx" -fsyntax-only -x c++ - $flags > "$scratch/header.log" 2>&1; then
      fail "$label: $header does not compile on its own against the install:"
      head -n 5 "$scratch/header.log"
      broken=1
    fi
  done < <(cd "$include" && find word -name '*.h' | sort)
  [ "$broken" -eq 0 ] && pass "$label: every installed header compiles on its own"
}

# sorvan from an unpacked root: its README example through pkg-config, and through
# find_package(sorvan) when the package carries a CMake package file.
check_sorvan() {
  local label=$1 root=$2 work=$scratch/$1-sorvan pc_dir output
  mkdir -p "$work"
  pc_dir=$(dirname "$(find "$root" -name sorvan.pc | head -n 1)")
  # shellcheck disable=SC2046
  if "$cc" -o "$work/example" "$source_dir/coroutines/sorvan/example.c" \
      $(PKG_CONFIG_PATH=$pc_dir "$pkg_config" --cflags --libs sorvan) > "$work/log" 2>&1 &&
      output=$("${emulator[@]}" "$work/example") && [ "$output" = "0 1 1 2 3 5 8 13 21 34" ]; then
    pass "$label: sorvan's example through pkg-config"
  else
    fail "$label: sorvan's example through pkg-config"
    cat "$work/log"
  fi
  if [ -z "$(find "$root" -name 'sorvan-config.cmake' -o -name 'sorvanConfig.cmake')" ]; then
    echo "note: $label: no sorvan CMake package file, find_package(sorvan) not checked"
    return
  fi
  mkdir -p "$work/src"
  cat > "$work/src/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(sorvan_example C)
find_package(sorvan CONFIG REQUIRED)
add_executable(example "$source_dir/coroutines/sorvan/example.c")
target_link_libraries(example PRIVATE sorvan::sorvan)
EOF
  if cmake -S "$work/src" -B "$work/build" -G Ninja "${cmake_cross[@]}" -DCMAKE_PREFIX_PATH="$root" \
      > "$work/log" 2>&1 &&
      cmake --build "$work/build" >> "$work/log" 2>&1 &&
      output=$("${emulator[@]}" "$work/build/example") && [ "$output" = "0 1 1 2 3 5 8 13 21 34" ]; then
    pass "$label: sorvan's example through find_package(sorvan)"
  else
    fail "$label: sorvan's example through find_package(sorvan)"
    tail -n 30 "$work/log"
  fi
}

# The checked variant, where the build makes one: hello and a program with an undersized
# frame, built through find_package with the tutorial's one line (WORDRT_CHECKED) and through
# pkg-config's wordrt-checked; hello runs as before, the other stops, naming the procedure
# and its size. A cross build links the sanitizers' libraries statically, as the build
# machine's loader does not look where the cross toolchain keeps them.
undersized=$source_dir/tests/mistakes/undersized_frame.cpp
checked_frame_report='frame check: .*of the frame of label, which declared 5 words'
checked_static=()
[ -n "$toolchain" ] && checked_static=(-static-libasan -static-libubsan)

check_checked_run() {
  local label=$1 program=$2 err status
  check_run "$label" "$program"
  err=$(timeout 60 "${emulator[@]}" "$program-undersized" 2>&1 > /dev/null < /dev/null)
  status=$?
  if [ "$status" -ne 0 ] && grep -q "$checked_frame_report" <<< "$err"; then
    pass "$label: the undersized frame is stopped, naming label and its 5 words"
  else
    fail "$label: the undersized frame ended with status $status and no frame check naming label:"
    tail -n 5 <<< "$err"
  fi
}

check_checked() {
  local label=$1 root=$2 expected=$3 work=$scratch/$1-checked pc_dir flags
  if [ -z "$(find "$root" -name libwordrt-checked.a)" ]; then
    if [ "$expected" = yes ]; then fail "$label: no libwordrt-checked.a, though the build makes it"
    else echo "note: $label: this build has no checked variant, not checked"; fi
    return
  fi
  mkdir -p "$work/src"
  cat > "$work/src/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(checked CXX)
find_package(wordrt $version CONFIG REQUIRED)
wordrt_add_program(hello $source_dir/examples/hello/hello.cpp $source_dir/examples/hello/inithello.cpp)
wordrt_add_program(hello-undersized $undersized)
EOF
  if cmake -S "$work/src" -B "$work/cmake" -G Ninja "${cmake_cross[@]}" -DCMAKE_PREFIX_PATH="$root" \
      -DWORDRT_CHECKED=ON -DCMAKE_EXE_LINKER_FLAGS="${checked_static[*]}" > "$work/cmake.log" 2>&1 &&
      cmake --build "$work/cmake" >> "$work/cmake.log" 2>&1; then
    check_checked_run "$label wordrt::checked" "$work/cmake/hello"
  else
    fail "$label: hello and hello-undersized do not build with WORDRT_CHECKED (log below)"
    tail -n 30 "$work/cmake.log"
  fi
  pc_dir=$(dirname "$(find "$root" -name wordrt-checked.pc | head -n 1)")
  flags=$(PKG_CONFIG_PATH=$pc_dir "$pkg_config" --cflags --libs wordrt-checked) || {
    fail "$label: pkg-config finds no wordrt-checked"
    return
  }
  mkdir -p "$work/pc"
  # shellcheck disable=SC2086
  if "$cxx" -o "$work/pc/hello" "$source_dir"/examples/hello/*.cpp $flags "${checked_static[@]}" > "$work/pc.log" 2>&1 &&
      "$cxx" -o "$work/pc/hello-undersized" "$undersized" $flags "${checked_static[@]}" >> "$work/pc.log" 2>&1; then
    check_checked_run "$label wordrt-checked.pc" "$work/pc/hello"
  else
    fail "$label: hello and hello-undersized do not build with pkg-config's wordrt-checked"
    cat "$work/pc.log"
  fi
}

# Whether the build in directory $1 makes the checked variant.
builds_checked() {
  if grep -q '^WORDRT_BUILD_CHECKED:BOOL=ON$' "$1/CMakeCache.txt" 2>/dev/null; then echo yes; else echo no; fi
}

# The installed programs and their manual pages.
check_programs() {
  local label=$1 root=$2 output page
  output=$("${emulator[@]}" "$root/bin/plexa" -n 3 -s 20 -p 5 | tr -d '\r')
  if [ "$(printf '%s\n' "$output" | tail -n 1)" = "Messages processed: 19" ]; then
    pass "$label: plexa runs"
  else
    fail "$label: plexa printed: $output"
  fi
  output=$("${emulator[@]}" "$root/bin/tarvo" -k 2 -n 1 | tr -d '\r')
  if [ "$(printf '%s\n' "$output" | tail -n 1)" = "Tarvo done" ]; then pass "$label: tarvo runs"
  else fail "$label: tarvo printed: $output"; fi
  # The tools run on the build machine's Python, whatever the programs' architecture.
  output=$("${emulator[@]}" "$root/bin/plexa" -n 3 -s 20 -p 5 -t | "$root/bin/plexa-stats" 2>&1)
  if grep -qx 'Messages processed    19' <<< "$output"; then pass "$label: plexa-stats reads plexa's trace"
  else fail "$label: plexa-stats printed: $output"; fi
  # plexa-sweep starts the plexa beside it, so only a native build's install can run it.
  if [ ${#emulator[@]} -eq 0 ]; then
    output=$(cd "$scratch" && "$root/bin/plexa-sweep" -n 3 -s 20 -p 5 -r 0 --runs - 2>&1)
    if grep -qx '3,20,5,0,19,0,,[0-9.]*' <<< "$output"; then
      pass "$label: plexa-sweep runs the plexa beside it"
    else
      fail "$label: plexa-sweep printed: $output"
    fi
    # --responses: each run traced, and its trace read as it is written.
    output=$(cd "$scratch" && "$root/bin/plexa-sweep" -n 3 -s 200 -p 5 -r 0,1 --responses \
      --warmup 20 --summary - 2>&1)
    if grep -qE '^3,200,5,2,0,.*,2,[0-9.]+,' <<< "$output" &&
       grep -q 'throughput_mean' <<< "$output"; then
      pass "$label: plexa-sweep --responses measures traced runs"
    else
      fail "$label: plexa-sweep --responses printed: $output"
    fi
  elif "$root/bin/plexa-sweep" --help > /dev/null; then pass "$label: plexa-sweep starts"
  else fail "$label: plexa-sweep --help fails"; fi
  for command in plexa tarvo plexa-stats plexa-sweep; do
    case $command in
      plexa | tarvo) output=$("${emulator[@]}" "$root/bin/$command" --version | tr -d '\r') ;;
      *) output=$("$root/bin/$command" --version 2>&1) ;;
    esac
    if [ "$output" = "$command (wordrt) $version" ]; then pass "$label: $command --version gives $version"
    else fail "$label: $command --version printed: $output"; fi
  done
  check_completion "$label" "$root"
  for page in plexa tarvo plexa-stats plexa-sweep; do
    if [ -f "$root/share/man/man1/$page.1" ] || [ -f "$root/share/man/man1/$page.1.gz" ]; then
      pass "$label: $page.1 installed"
    else
      fail "$label: no $page.1 under share/man/man1"
    fi
  done
}

# check_python LABEL ROOT MODULES: the Python interface, the package plexatools in the
# install's module directory MODULES, imports there (not from the source tree) and reads a
# trace of the installed plexa. Debian's Python looks in MODULES for the prefix /usr; for
# another prefix PYTHONPATH names it, as docs/building.md says.
check_python() {
  local label=$1 root=$2 modules=$3 output expected
  if [ ! -f "$modules/plexatools/__init__.py" ]; then
    fail "$label: no plexatools package in ${modules#"$root"/}"
    return
  fi
  # shellcheck disable=SC2016
  output=$("${emulator[@]}" "$root/bin/plexa" -n 3 -s 20 -p 5 -t | (cd "$scratch" &&
    PYTHONPATH=$modules "$python" -c '
import sys, plexatools
run = plexatools.read_trace(sys.stdin.buffer)
print(plexatools.__file__, run.count, len(run.nodes), run.event_counts["processed"])' 2>&1))
  expected="$modules/plexatools/__init__.py 19 3 19"
  if [ "$output" = "$expected" ]; then
    pass "$label: $python imports plexatools from ${modules#"$root"/} and reads a trace"
  else
    fail "$label: import plexatools with PYTHONPATH=$modules printed: $output"
  fi
  # The compiled trace reader beside the modules; a cross build's library (i386 too, which
  # runs natively) is for another machine than the build machine's Python, which then reads
  # with the Python engine.
  if [ -z "$toolchain" ] && [ ${#emulator[@]} -eq 0 ]; then
    output=$(cd "$scratch" && PYTHONPATH=$modules "$python" -c '
from plexatools import reading
print(reading.library() is not None)' 2>&1)
    if [ "$output" = True ]; then pass "$label: the compiled trace reader loads"
    else fail "$label: the compiled trace reader did not load: $output"; fi
  fi
}

# The bash completion of each command lies where bash-completion looks for it, by the
# command's name under <share>/bash-completion/completions of a directory of XDG_DATA_DIRS,
# and registers a completion for the command. With bash-completion installed, its own
# loader must find each one; without it, sourcing the file must do.
check_completion() {
  local label=$1 root=$2 command file loader=/usr/share/bash-completion/bash_completion got
  for command in plexa tarvo plexa-stats plexa-sweep; do
    file=$root/share/bash-completion/completions/$command
    if [ ! -f "$file" ]; then
      fail "$label: no bash completion for $command under share/bash-completion/completions"
      continue
    fi
    if [ -f "$loader" ]; then
      # shellcheck disable=SC2016
      got=$(XDG_DATA_DIRS=$root/share bash --norc --noprofile -c \
        'source "$1" && __load_completion "$2" && complete -p "$2"' bash "$loader" "$command" 2>&1)
    else
      # shellcheck disable=SC2016
      got=$(bash --norc --noprofile -c 'source "$1" && complete -p "$2"' bash "$file" "$command" 2>&1)
    fi
    if [[ $got == "complete -F "*" $command" ]]; then pass "$label: bash completes $command ($got)"
    else fail "$label: the bash completion of $command registers nothing: $got"; fi
  done
  [ -f "$loader" ] || echo "note: $label: bash-completion is not installed, its loader not checked"
}

# The packages are for the machine the programs were built for, and the programs' Depends
# name the package of every shared library the programs load.
check_deb_target() {
  local packages=$1 root=$2 machine want deb got depends library needs
  machine=$(readelf -h "$root/usr/bin/plexa" 2>/dev/null | sed -n 's/^ *Machine: *//p')
  case $machine in
    *X86-64*) want=amd64 ;;
    *80386*) want=i386 ;;
    *AArch64*) want=arm64 ;;
    *) fail "deb: plexa is built for an unknown machine '$machine'"; return ;;
  esac
  for deb in "$packages"/*.deb; do
    got=$(dpkg-deb -f "$deb" Architecture)
    if [ "$got" = "$want" ]; then pass "deb: $(basename "$deb") is for $want"
    else fail "deb: $(basename "$deb") says architecture '$got', its programs are for $want"; fi
  done
  deb=$(find "$packages" -maxdepth 1 -name 'wordrt-programs_*.deb' | head -n 1)
  [ -n "$deb" ] || return
  depends=", $(dpkg-deb -f "$deb" Depends)"
  if [[ $depends =~ ,\ *python3( |,|$) ]]; then pass "deb: wordrt-programs depends on python3 (the tools)"
  else fail "deb: wordrt-programs' Depends lacks python3, which the tools need:$depends"; fi
  for library in $(readelf -d "$root/usr/bin/plexa" "$root/usr/bin/tarvo" |
      sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort -u); do
    case $library in
      libc.so.6 | libm.so.6) needs=libc6 ;;
      libgcc_s.so.1) needs=libgcc-s1 ;;
      libstdc++.so.6) needs=libstdc++6 ;;
      *) fail "deb: the programs load $library, whose package this check does not know"; continue ;;
    esac
    if [[ $depends =~ ,\ *$needs( |,|$) ]]; then pass "deb: wordrt-programs depends on $needs ($library)"
    else fail "deb: the programs load $library, but wordrt-programs' Depends lacks $needs:$depends"; fi
  done
}

# The gdb commands: installed for `source`, and carried by every program that links the
# library (hello, built by check_cmake), for gdb to load by itself.
check_gdb_commands() {
  local label=$1 root=$2 program
  if [ -f "$root/share/wordrt/gdb/word_commands.py" ]; then pass "$label: the gdb commands in share/wordrt/gdb"
  else fail "$label: no word_commands.py in share/wordrt/gdb"; fi
  program=$(find "$scratch/$label-cmake" -type f -name hello -perm -u+x | head -n 1)
  if [ -n "$program" ] && readelf -W -S "$program" | grep -q '\.debug_gdb_scripts'; then
    pass "$label: hello carries the gdb commands"
  else fail "$label: hello has no .debug_gdb_scripts section"; fi
}

# check_build_type LABEL ROOT: a consumer that chooses no build type is built as
# RelWithDebInfo (optimised, with debug information); one that chooses Debug keeps it.
check_build_type() {
  local label=$1 root=$2 work=$scratch/$1-build-type chosen want_type command
  mkdir -p "$work/src"
  cat > "$work/src/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(hello CXX)
find_package(wordrt CONFIG REQUIRED)
wordrt_add_program(hello "$source_dir/examples/hello/hello.cpp" "$source_dir/examples/hello/inithello.cpp")
EOF
  for chosen in "" Debug; do
    want_type=${chosen:-RelWithDebInfo}
    if ! env -u CMAKE_BUILD_TYPE cmake -S "$work/src" -B "$work/${chosen:-none}" -G Ninja "${cmake_cross[@]}" \
        -DCMAKE_PREFIX_PATH="$root" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON ${chosen:+-DCMAKE_BUILD_TYPE=$chosen} \
        > "$work/${chosen:-none}.log" 2>&1; then
      fail "$label: a consumer with build type '${chosen}' does not configure"
      tail -n 20 "$work/${chosen:-none}.log"
      continue
    fi
    command=$(grep -F '"command"' "$work/${chosen:-none}/compile_commands.json" | grep -F hello.cpp)
    if ! grep -qx "CMAKE_BUILD_TYPE:STRING=$want_type" "$work/${chosen:-none}/CMakeCache.txt"; then
      fail "$label: a consumer that chose '${chosen}' builds as $(grep '^CMAKE_BUILD_TYPE:' "$work/${chosen:-none}/CMakeCache.txt"), not $want_type"
    elif [ -z "$chosen" ] && ! { [[ $command == *" -O2 "* ]] && [[ $command == *" -g "* ]]; }; then
      fail "$label: a consumer that chose no build type compiles without -O2 -g: $command"
    elif [ -n "$chosen" ] && [[ $command == *" -O2 "* ]]; then
      fail "$label: a consumer that chose Debug compiles with -O2: $command"
    else
      pass "$label: a consumer that chose ${chosen:-no build type} builds as $want_type"
    fi
  done
}

# check_page_installed LABEL ROOT SECTION NAME: the manual page NAME(SECTION) is installed.
check_page_installed() {
  local label=$1 root=$2 section=$3 page=$4
  if [ -f "$root/share/man/man$section/$page.$section" ] || [ -f "$root/share/man/man$section/$page.$section.gz" ]; then
    pass "$label: $page.$section installed"
  else
    fail "$label: no $page.$section under share/man/man$section"
  fi
}

# check_docs LABEL ROOT: the documentation stands alone: the README and every page of the
# tree's docs/ (the index, the pages it lists, the tutorial and the reference), with every
# relative link leading to an installed file (the examples among them) and every page reached
# from the README, sorvan's README and example, and the overview and sorvan pages.
check_docs() {
  local label=$1 root=$2 doc output file
  local -a pages
  doc=$root/share/doc/wordrt
  mapfile -t pages < <(cd "$source_dir" && find docs -name '*.md' -type f | sort)
  [ ${#pages[@]} -gt 0 ] || fail "$label: the tree's docs/ has no page to look for"
  for file in README.md LICENSE CHANGELOG.md "${pages[@]}" examples/CMakeLists.txt; do
    if [ -f "$doc/$file" ]; then pass "$label: share/doc/wordrt/$file"
    else fail "$label: no $file in share/doc/wordrt"; fi
  done
  for file in README.md example.c; do
    if [ -f "$root/share/doc/sorvan/$file" ]; then pass "$label: share/doc/sorvan/$file"
    else fail "$label: no $file in share/doc/sorvan"; fi
  done
  for dir in "$doc" "$root/share/doc/sorvan"; do
    [ -d "$dir" ] || continue
    if output=$("$source_dir/tests/docs/check_links.sh" "$dir" 2>&1); then
      pass "$label: every link under ${dir#"$root"/} leads to an installed file"
    else
      fail "$label: links under ${dir#"$root"/}:"
      printf '%s\n' "$output"
    fi
  done
  if [ -f "$doc/README.md" ]; then
    if output=$("$source_dir/tests/docs/check_pages_reached.sh" "$doc" 2>&1); then
      pass "$label: every page under share/doc/wordrt/docs is reached from its README"
    else
      fail "$label: pages under share/doc/wordrt/docs:"
      printf '%s\n' "$output"
    fi
  fi
  check_page_installed "$label" "$root" 7 wordrt
  check_page_installed "$label" "$root" 3 sorvan
}

# check_debian_files PACKAGES ROOT: every package has its copyright file in Debian's
# machine-readable format and its changelog, and lintian finds nothing in the packages
# but the tags docs/testing.md names and justifies (lintian_accepted below).
lintian_accepted=(
  # The maintainer of the packages and of their changelog is WORDRT_MAINTAINER, whose
  # default names no real address; a distributor sets it.
  bogus-mail-host
  bogus-mail-host-in-debian-changelog
)
check_debian_files() {
  local packages=$1 root=$2 package copyright tags severity package_tag tag rest before
  for package in libwordrt-dev wordrt-programs libsorvan-dev; do
    copyright=$root/usr/share/doc/$package/copyright
    if [ ! -f "$copyright" ]; then
      fail "deb: $package has no share/doc/$package/copyright"
    elif [ "$(head -n 1 "$copyright")" != "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
        ! grep -qx 'Files: \*' "$copyright" || ! grep -qx 'Copyright: .*[0-9]\{4\} .*' "$copyright" ||
        [ "$(grep -cx 'License: Expat' "$copyright")" -ne 2 ] ||
        ! grep -qx ' Permission is hereby granted, free of charge, to any person obtaining a copy' "$copyright"; then
      fail "deb: $package's copyright file is not in the machine-readable format with the licence text:"
      cat "$copyright"
    else
      pass "deb: $package's copyright file in the machine-readable format"
    fi
    if gzip -t "$root/usr/share/doc/$package/changelog.gz" 2>/dev/null &&
        zcat "$root/usr/share/doc/$package/changelog.gz" | head -n 1 | grep -q "($version)"; then
      pass "deb: $package's changelog.gz names $version"
    else
      fail "deb: $package has no changelog.gz naming $version"
    fi
  done
  if ! command -v lintian > /dev/null; then
    fail "deb: lintian is not installed (apt-get install lintian)"
    return
  fi
  # With --fail-on none a status other than 0 means lintian could not check them.
  if ! tags=$(lintian --fail-on none --tag-display-limit 0 "$packages"/*.deb 2>&1); then
    fail "deb: lintian could not check the packages: $tags"
    return
  fi
  before=$failed
  while read -r severity package_tag tag rest; do
    case $severity in
      E: | W:) ;;
      *) continue ;;
    esac
    if [[ " ${lintian_accepted[*]} " == *" $tag "* ]]; then
      echo "note: lintian: $severity $package_tag $tag $rest (accepted, see docs/testing.md)"
    else
      fail "lintian: $severity $package_tag $tag $rest"
    fi
  done <<< "$tags"
  [ "$failed" -eq "$before" ] && pass "deb: lintian finds nothing in the packages but the accepted tags"
}

echo "examples: ${examples[*]}"

# 1. cmake --install into a staging prefix, moved before use.
if cmake --install "$build" --prefix "$scratch/staging" > "$scratch/install.log" 2>&1; then
  mv "$scratch/staging" "$scratch/prefix"
  check_cmake install "$scratch/prefix"
  check_gdb_commands install "$scratch/prefix"
  check_pkg_config install "$scratch/prefix"
  check_headers install "$scratch/prefix"
  check_programs install "$scratch/prefix"
  python_dir=$(sed -n 's/^WORDRT_PYTHON_DIR:[A-Z]*=//p' "$build/CMakeCache.txt")
  python_dir=${python_dir:-lib/python3/dist-packages}
  [[ $python_dir == /* ]] || python_dir=$scratch/prefix/$python_dir
  check_python install "$scratch/prefix" "$python_dir"
  check_checked install "$scratch/prefix" "$(builds_checked "$build")"
  check_docs install "$scratch/prefix"
  check_build_type install "$scratch/prefix"
  if [ -f "$scratch/prefix/share/doc/wordrt/README.md" ]; then pass "install: README.md in share/doc/wordrt"
  else fail "install: no README.md in share/doc/wordrt"; fi
  # sorvan's own check installs its component by itself.
  if env SORVAN_EMULATOR="${emulator[*]}" ${toolchain:+CMAKE_TOOLCHAIN_FILE="$toolchain"} \
      sh "$source_dir/coroutines/sorvan/tests/installed_example.sh" "$build" "$scratch/sorvan" \
      "$source_dir/coroutines/sorvan/example.c" "$cc" "$pkg_config" "$(cat "$source_dir/VERSION")" > "$scratch/sorvan.log" 2>&1; then
    pass "install: sorvan's installed example"
  else
    fail "install: sorvan's installed example"
    cat "$scratch/sorvan.log"
  fi
  check_sorvan install "$scratch/prefix"
else
  fail "cmake --install $build"
  cat "$scratch/install.log"
fi

# 2. The Debian packages, each unpacked into one scratch root.
if [ -n "$packages" ]; then
  root=$scratch/root
  mkdir -p "$root"
  for package in libwordrt-dev wordrt-programs libsorvan-dev; do
    deb=$(find "$packages" -maxdepth 1 -name "${package}_*.deb" | head -n 1)
    if [ -z "$deb" ]; then
      fail "deb: no $package package in $packages"
      continue
    fi
    got=$(dpkg-deb -f "$deb" Version)
    if [ "$got" = "$version" ]; then pass "deb: $package version $got"
    else fail "deb: $package has version '$got', VERSION says $version"; fi
    dpkg-deb -x "$deb" "$root"
  done
  check_deb_target "$packages" "$root"
  check_cmake deb "$root/usr"
  check_gdb_commands deb "$root/usr"
  check_pkg_config deb "$root/usr"
  check_headers deb "$root/usr"
  check_programs deb "$root/usr"
  # Where Debian's /usr/bin/python3 looks once the package is installed.
  check_python deb "$root/usr" "$root/usr/lib/python3/dist-packages"
  check_checked deb "$root/usr" "$(builds_checked "$(dirname "$packages")")"
  check_docs deb "$root/usr"
  check_build_type deb "$root/usr"
  check_debian_files "$packages" "$root"
  check_sorvan deb "$root/usr"
fi

echo "install: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
