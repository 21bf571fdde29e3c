// SPDX-License-Identifier: MIT
// Every allocation of the opening of each kind of stream failing in turn
// (WORD_HEAP_FAIL_AT=N refuses the N-th): each opening that meets the refusal says so, the
// others open, and the run gives back everything it took (WORD_HEAP_CHECK=1).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "memory_shortage.h"
#include "run_program.h"
#include "scratch_directory.h"

namespace {

class AllocationFailingInStreams : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(dir_.make("fault-allocation"));
        std::ofstream(dir_.path("in")) << std::string(5000, 'x');
    }
    wt::ScratchDirectory dir_;
};

// Each opening that meets the refusal answers 0, with result2 unchanged (7777) for a
// control block or a console buffer and 101 for a disc buffer; every other stream opens.
TEST_F(AllocationFailingInStreams, EachOpeningRefusesAloneAndTakesNothing)
{
    std::vector<::Run> runs = every_allocation_failing(test_program("stream_allocation"), {dir_.path()});
    ASSERT_FALSE(runs.empty());
    const std::vector<std::string> kinds = {"console out", "console in", "NIL in", "NIL out",
                                            "NIL inout",   "disc in",    "disc out", "disc inout"};
    std::string all_opened;
    for (const std::string& k : kinds) {
        all_opened += k + ": opened\n";
        if (k == "disc in") all_opened += "read 5000 bytes\n";
    }
    EXPECT_EQ(runs.back().out, direct(all_opened));
    EXPECT_EQ(runs.back().err, no_leak);

    std::map<std::string, int> refusals;
    for (int n = 1; n < static_cast<int>(runs.size()); ++n) {
        const ::Run& run = runs[n - 1];
        if (is_start_up_failure(run, n)) continue;
        EXPECT_EQ(run.status, 0) << n;
        EXPECT_EQ(run.err, refused_allocation(n)) << n;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(run.out, m, std::regex("([A-Za-z ]+): refused, result2 (\\d+)"))) << n << run.out;
        ++refusals[m.str(0)];
        std::string expected = all_opened;
        std::string line = m.str(1) + ": opened\n";
        if (m.str(1) == "disc in") line += "read 5000 bytes\n";
        expected.replace(expected.find(line), line.size(), m.str(0) + "\n");
        EXPECT_EQ(run.out, direct(expected)) << n;
    }
    EXPECT_EQ(refusals, (std::map<std::string, int>{
                            {"console out: refused, result2 7777", 2},
                            {"console in: refused, result2 7777", 2},
                            {"NIL in: refused, result2 7777", 1},
                            {"NIL out: refused, result2 7777", 1},
                            {"NIL inout: refused, result2 7777", 1},
                            {"disc in: refused, result2 7777", 1},
                            {"disc in: refused, result2 101", 1},
                            {"disc out: refused, result2 7777", 1},
                            {"disc out: refused, result2 101", 1},
                            {"disc inout: refused, result2 7777", 1},
                            {"disc inout: refused, result2 101", 1},
                        }));
}

}  // namespace
