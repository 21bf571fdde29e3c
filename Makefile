# SPDX-License-Identifier: MIT
# Two words for a newcomer: `make test` builds and runs every test, `make run` builds the
# main program alone and runs it. Plain `make` builds everything into build/bin/;
# `make help` lists every target.
PRESET ?= default
BUILD := build
# make install: where to (DESTDIR, if set, is put in front of it as usual).
PREFIX ?= /usr/local
# make run: the arguments for plexa, e.g. make run ARGS="-n 50 -s 2000".
ARGS ?=

.PHONY: i386 i386-asan valgrind-i386 aarch64 aarch64-asan sorvan-aarch64 all help test run install package check-install bench clean asan valgrind fuzz

all: $(BUILD)/build.ninja
	cmake --build --preset $(PRESET)

$(BUILD)/build.ninja:
	cmake --preset $(PRESET)

help:
	@echo 'make                 build everything into build/ (programs in build/bin/)'
	@echo 'make test            build, then run every test (needs GoogleTest, libgtest-dev)'
	@echo 'make run ARGS="..."  build plexa alone, then run it with ARGS (e.g. ARGS="-n 50 -s 2000")'
	@echo 'make install         install under PREFIX (default /usr/local; DESTDIR honoured)'
	@echo 'make package         build the Debian packages into build-package/packages/'
	@echo 'make check-install   install and package, then build and run the examples against both'
	@echo 'make package ARCH=i386       (or ARCH=aarch64) the packages for that architecture'
	@echo 'make check-install ARCH=i386 (or ARCH=aarch64) the examples against them, cross-built'
	@echo 'make bench           run every benchmark: a table and charts in build/bench-results/'
	@echo 'make asan            the sanitizer build, every test and both programs in it'
	@echo 'make valgrind        the test suite and both programs under valgrind'
	@echo 'make fuzz            each fuzz target for FUZZ_SECONDS (default 30)'
	@echo 'make i386            the 32-bit x86 build (build-i386/) and every test in it'
	@echo 'make i386-asan       the same with the sanitizers (build-i386-asan/)'
	@echo 'make valgrind-i386   the valgrind run of make valgrind on the 32-bit x86 build'
	@echo 'make aarch64         the 64-bit ARM build (build-aarch64/), every test under qemu-aarch64'
	@echo 'make aarch64-asan    the same with the sanitizers (build-aarch64-asan/), without leak checks'
	@echo 'make sorvan-aarch64  sorvan alone for 64-bit ARM, its tests under qemu-aarch64'
	@echo 'make clean           remove build/, build-package/ and the builds for the other architectures'
	@echo 'make help            this list'

# Without GoogleTest the configure step leaves the tests out and leaves a note in the build.
test: all
	@if [ -f $(BUILD)/googletest-missing ]; then \
	  echo 'make test: GoogleTest was not found, so no test was built; install libgtest-dev (apt-get install libgtest-dev) and run make test again' >&2; \
	  exit 1; \
	fi
	ctest --preset $(PRESET)

# Only plexa and what it links, so that the first run on a new machine does not wait for the
# tests and benchmarks.
run: $(BUILD)/build.ninja
	cmake --build --preset $(PRESET) --target plexa
	$(BUILD)/bin/plexa $(ARGS)

install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

# A build of its own for the prefix /usr, so that the packages get Debian's library directory.
# ARCH=i386 or ARCH=aarch64 cross-builds the packages for that architecture instead
# (build-package-i386/, build-package-aarch64/).
ARCH ?=
PACKAGE_PRESET := package$(if $(ARCH),-$(ARCH))
package:
	cmake --preset $(PACKAGE_PRESET)
	cmake --build --preset $(PACKAGE_PRESET)
	cd build-$(PACKAGE_PRESET) && cpack

# A cross check installs the package build itself and builds the examples with the cross
# compilers; ARM programs run under qemu-user.
CHECK_INSTALL_i386 := CC=i686-linux-gnu-gcc CXX=i686-linux-gnu-g++ \
  tests/install/check_installed.sh build-package-i386 build-package-i386/packages \
  cmake/toolchains/i686-linux-gnu.cmake
CHECK_INSTALL_aarch64 := CC=aarch64-linux-gnu-gcc CXX=aarch64-linux-gnu-g++ \
  tests/install/check_installed.sh build-package-aarch64 build-package-aarch64/packages \
  cmake/toolchains/aarch64-linux-gnu.cmake qemu-aarch64 -L /usr/aarch64-linux-gnu

ifeq ($(ARCH),)
check-install: all package
	tests/install/check_installed.sh $(BUILD) build-package/packages
else
check-install: package
	$(or $(CHECK_INSTALL_$(ARCH)),$(error ARCH is i386 or aarch64, not $(ARCH)))
endif

# Every benchmark in one run, a few minutes: a table and charts in build/bench-results/
# (RESULTS=dir puts them elsewhere).
# The 32-bit x86 programs too, for the report's i386 figures, where the cross compiler is.
bench: all
	if command -v i686-linux-gnu-g++ >/dev/null; then cmake --preset i386 && cmake --build --preset i386; fi
	bench/report.sh $(BUILD)

# Reliability (docs/testing.md): the sanitizer build with every test and both programs, the test
# suite and both programs under valgrind, and each fuzz target for FUZZ_SECONDS.
FUZZ_SECONDS ?= 30

asan:
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan
	build-asan/bin/tarvo > /dev/null
	build-asan/bin/plexa > /dev/null

valgrind: all
	tests/faults/valgrind.sh $(BUILD)

fuzz:
	cmake --preset fuzz
	cmake --build --preset fuzz --target fuzz_targets
	tests/fuzz/run.sh build-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) build-package build-package-i386 build-package-aarch64 build-i386 build-i386-asan build-aarch64 build-aarch64-asan build-sorvan-aarch64

# The other architectures (docs/building.md, "Hosts"): Debian's cross compilers, i386 programs run
# natively, ARM ones under qemu-user.
i386:
	cmake --preset i386
	cmake --build --preset i386
	ctest --preset i386

i386-asan:
	cmake --preset i386-asan
	cmake --build --preset i386-asan
	ctest --preset i386-asan
	build-i386-asan/bin/tarvo > /dev/null
	build-i386-asan/bin/plexa > /dev/null

# valgrind runs the 32-bit programs natively; it needs the i386 C library's debug symbols
# (Debian's libc6-dbg:i386, which .ci/run installs).
valgrind-i386:
	cmake --preset i386
	cmake --build --preset i386
	tests/faults/valgrind.sh build-i386

aarch64:
	cmake --preset aarch64
	cmake --build --preset aarch64
	ctest --preset aarch64

# qemu-aarch64 as the preset's tests run it (WORDRT_QEMU_OPTIONS in CMakePresets.json).
QEMU_AARCH64_ASAN := env ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:print_summary=1 qemu-aarch64 -R 0x8000000000 -L /usr/aarch64-linux-gnu
aarch64-asan:
	cmake --preset aarch64-asan
	cmake --build --preset aarch64-asan
	ctest --preset aarch64-asan
	$(QEMU_AARCH64_ASAN) build-aarch64-asan/bin/tarvo > /dev/null
	$(QEMU_AARCH64_ASAN) build-aarch64-asan/bin/plexa > /dev/null

sorvan-aarch64:
	cmake -S coroutines/sorvan -B build-sorvan-aarch64 -G Ninja \
	  --toolchain $(CURDIR)/cmake/toolchains/aarch64-linux-gnu.cmake
	cmake --build build-sorvan-aarch64
	ctest --test-dir build-sorvan-aarch64 --output-on-failure
