// SPDX-License-Identifier: MIT
// Runs that memory runs short for: what start-up writes when it cannot allocate, what
// WORD_HEAP_CHECK=1 reports at the end, and the runs of a program with each of its
// allocations refused in turn (WORD_HEAP_FAIL_AT=N refuses the N-th).
#pragma once

#include <string>
#include <vector>

#include "run_program.h"

// WORD_HEAP_CHECK=1's report of a run that gave back everything it took.
extern const std::string no_leak;
// The same for a run that refused allocation n.
std::string refused_allocation(int n);

// Start-up's line when it cannot allocate `what` (parms, globbase or stackbase, its first
// three allocations): written before any stream exists, and the run ends with status 20.
std::string start_up_refusal(const std::string& what);
// What a run writes when rootstart cannot make the console streams, its status 20 included.
std::string console_streams_refusal();
// True when the run ended in start-up for want of memory, with one of the two above.
bool ended_in_start_up(const Run& run);

// True when the run with allocation n refused ended in start-up; its output, status and
// report are checked then.
bool is_start_up_failure(const Run& run, int n);

// The runs with the N-th allocation refused, for N = 1, 2, ... up to the first run that
// makes fewer than N allocations; that last run is the complete one.
std::vector<Run> every_allocation_failing(const std::string& path, const std::vector<std::string>& args);
