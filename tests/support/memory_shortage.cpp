// SPDX-License-Identifier: MIT
#include "memory_shortage.h"

#include <gtest/gtest.h>

namespace {

const std::string unable_to_allocate = "unable to allocate space for ";
const std::string no_console_streams = "BLIB: rootstart: no memory for the console streams\n";

}  // namespace

const std::string no_leak = "word heap: 0 words in use at exit\n";

// The refusal line follows the leak line because a run that survives or reports a refused
// allocation must still give back everything it took.
std::string refused_allocation(int n) { return no_leak + "word heap: allocation " + std::to_string(n) + " refused\n"; }

std::string start_up_refusal(const std::string& what) { return unable_to_allocate + what + "\n"; }

// Only the runtime's message passes through direct(), so its newline becomes CR LF while those
// around the closing line stay bare.
std::string console_streams_refusal() { return direct(no_console_streams) + "\nExecution finished, return code 20\n"; }

bool ended_in_start_up(const Run& run)
{
    // rfind with position 0 is a prefix test: it matches only at the start of the output.
    return run.out.rfind(unable_to_allocate, 0) == 0 || run.out.rfind(direct(no_console_streams), 0) == 0;
}

// The three start-up allocations end the run at once, before any report; the console
// streams of rootstart end it with the runtime's message.
bool is_start_up_failure(const Run& run, int n)
{
    // In the order start-up allocates them, so n = 2 expects globbase; n must be at least 1.
    static const char* const before_world[] = {"parms", "globbase", "stackbase"};
    if (n <= 3) {
        EXPECT_EQ(run.out, start_up_refusal(before_world[n - 1])) << n;
        EXPECT_EQ(run.status, 20) << n;
        return true;
    }
    // A later refusal that start-up survived is left unchecked here, for the caller to judge.
    if (run.out.rfind("BLIB: rootstart: ", 0) != 0) return false;
    EXPECT_EQ(run.out, console_streams_refusal()) << n;
    EXPECT_EQ(run.status, 20) << n;
    EXPECT_EQ(run.err, refused_allocation(n)) << n;
    return true;
}

std::vector<Run> every_allocation_failing(const std::string& path, const std::vector<std::string>& args)
{
    std::vector<Run> runs;
    // The bound makes a program whose allocations never run out fail the test instead of looping
    // for ever.
    for (int n = 1; n <= 5000; ++n) {
        RunOptions options;
        options.environment = {"WORD_HEAP_FAIL_AT=" + std::to_string(n), "WORD_HEAP_CHECK=1"};
        runs.push_back(run_program(path, args, options));
        const Run& run = runs.back();
        // No refusal on standard error means the run made fewer than n allocations and so is the
        // complete one. The first three are exempt because they end the run before any report, so
        // the missing line proves nothing there.
        if (n > 3 && run.err.find(" refused\n") == std::string::npos) return runs;
    }
    ADD_FAILURE() << path << " never came to an end of its allocations";
    return runs;
}
