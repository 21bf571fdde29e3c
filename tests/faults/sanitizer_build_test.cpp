// SPDX-License-Identifier: MIT
// The AddressSanitizer build catches misuse of word memory (the word heap poisons what it
// has not handed out), and its stack-switch announcements keep every fault that ends a
// run on a coroutine's stack free of sanitizer warnings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.h"
#include "word/sanitizer.h"

namespace {

struct MisuseCase {
    std::vector<std::string> args;
    const char* access;  // the sanitizer's words for the faulting access
};

TEST(SanitizerBuild, WordLevelMisuseOfTheHeapIsCaught)
{
    if (!word_asan_build) GTEST_SKIP() << "only the AddressSanitizer build can catch these";
    const MisuseCase cases[] = {
        {{"write-after-free"}, "WRITE of size 4"},
        {{"read-after-free"}, "READ of size 4"},
        {{"host-after-free"}, "READ of size 20"},
        {{"call-deleted"}, "READ of size 4"},
        // Vectors of every kind of block: exact fits of small classes, slack, large runs.
        {{"write-past-end", "0"}, "WRITE of size 4"},
        {{"write-past-end", "1"}, "WRITE of size 4"},
        {{"write-past-end", "7"}, "WRITE of size 4"},
        {{"write-past-end", "31"}, "WRITE of size 4"},
        {{"write-past-end", "100"}, "WRITE of size 4"},
        {{"write-past-end", "8190"}, "WRITE of size 4"},
        {{"write-past-end", "20000"}, "WRITE of size 4"},
        {{"read-past-end", "2"}, "READ of size 4"},
        {{"read-past-end", "8191"}, "READ of size 4"},
    };
    for (const MisuseCase& c : cases) {
        ::Run run = run_program(test_program("sanitizer_build"), c.args);
        std::string name = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        EXPECT_NE(run.status, 0) << name;
        EXPECT_EQ(run.out.find("not caught"), std::string::npos) << name;
        EXPECT_NE(run.err.find("ERROR: AddressSanitizer: use-after-poison"), std::string::npos) << name << "\n" << run.err;
        EXPECT_NE(run.err.find(c.access), std::string::npos) << name << "\n" << run.err;
    }
}

// A fault that ends the run from a coroutine's machine stack leaves the stack through a
// function that does not return; unless the sanitizer knows which stack runs, it warns
// that it cannot clear it.
TEST(SanitizerBuild, RunsEndedOnCoroutineStacksLeaveNothingOnStandardError)
{
    const std::vector<std::string> runs[] = {
        {"coroutine_overflow", "word"}, {"coroutine_overflow", "machine"}, {"exit_with", "unset", "26"},
        {"exit_with", "finish", "3"},  {"recurse_forever"},
    };
    for (const std::vector<std::string>& r : runs) {
        ::Run run = run_program(test_program(r[0]), std::vector<std::string>(r.begin() + 1, r.end()));
        EXPECT_NE(run.status, 0) << r[0];
        EXPECT_EQ(run.err, "") << r[0] << " " << r[1];
    }
    ::Run tarvo = run_program(program("tarvo"), {"-k", "20", "-n", "30"});
    EXPECT_EQ(tarvo.status, 0);
    EXPECT_EQ(tarvo.err, "");
}

}  // namespace
