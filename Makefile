# Two words for a newcomer: `make test` builds and runs every test, `make run` builds the
# project and runs the main program. Plain `make` builds everything into build/bin/.
PRESET ?= default
BUILD := build

.PHONY: all test run bench clean asan valgrind fuzz

all: $(BUILD)/build.ninja
	cmake --build --preset $(PRESET)

$(BUILD)/build.ninja:
	cmake --preset $(PRESET)

test: all
	ctest --preset $(PRESET)

run: all
	$(BUILD)/bin/plexa

# Every benchmark in one run, a few minutes: a table and charts in build/bench-results/
# (RESULTS=dir puts them elsewhere).
bench: all
	bench/report.sh $(BUILD)

# Reliability (README): the sanitizer build with every test and both programs, the test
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
	rm -rf $(BUILD)
