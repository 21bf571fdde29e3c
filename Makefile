# Two words for a newcomer: `make test` builds and runs every test, `make run` builds the
# project and runs the main program. Plain `make` builds everything into build/bin/.
PRESET ?= default
BUILD := build

.PHONY: all test run clean

all: $(BUILD)/build.ninja
	cmake --build --preset $(PRESET)

$(BUILD)/build.ninja:
	cmake --preset $(PRESET)

test: all
	ctest --preset $(PRESET)

run: all
	$(BUILD)/bin/plexa

clean:
	rm -rf $(BUILD)
