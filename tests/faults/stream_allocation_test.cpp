// SPDX-License-Identifier: MIT
// Every allocation of a run failing in turn (WORD_HEAP_FAIL_AT=N refuses the N-th): each
// run ends with the message its program describes for that shortage, or a clear one of
// the runtime's, and gives back everything it took (WORD_HEAP_CHECK=1).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "run_program.h"
#include "scratch_directory.h"

namespace {

const std::string no_leak = "word heap: 0 words in use at exit\n";

// What conwritefmt writes straight to the console: every newline as CR LF.
std::string direct(const std::string& text)
{
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

std::string refused(int n) { return no_leak + "word heap: allocation " + std::to_string(n) + " refused\n"; }

// The three start-up allocations end the run at once, before any report; the console
// streams of rootstart end it with the runtime's message.
bool is_start_up_failure(const ::Run& run, int n)
{
    static const char* const before_world[] = {"parms", "globbase", "stackbase"};
    if (n <= 3) {
        EXPECT_EQ(run.out, std::string("unable to allocate space for ") + before_world[n - 1] + "\n") << n;
        EXPECT_EQ(run.status, 20) << n;
        return true;
    }
    if (run.out.rfind("BLIB: rootstart: ", 0) != 0) return false;
    EXPECT_EQ(run.out, direct("BLIB: rootstart: no memory for the console streams\n") + "\nExecution finished, return code 20\n")
        << n;
    EXPECT_EQ(run.status, 20) << n;
    EXPECT_EQ(run.err, refused(n)) << n;
    return true;
}

// The runs with the N-th allocation refused, for N = 1, 2, ... up to the first run that
// makes fewer than N allocations; that last run is the complete one.
std::vector<::Run> every_allocation_failing(const std::string& path, const std::vector<std::string>& args)
{
    std::vector<::Run> runs;
    for (int n = 1; n <= 5000; ++n) {
        RunOptions options;
        options.environment = {"WORD_HEAP_FAIL_AT=" + std::to_string(n), "WORD_HEAP_CHECK=1"};
        runs.push_back(run_program(path, args, options));
        const ::Run& run = runs.back();
        if (n > 3 && run.err.find(" refused\n") == std::string::npos) return runs;
    }
    ADD_FAILURE() << path << " never came to an end of its allocations";
    return runs;
}

TEST(AllocationFailingInTurn, TarvoNamesTheCoroutineItCannotMake)
{
    const std::vector<std::string> args = {"-k", "3", "-n", "20"};
    const std::string header = "\nTarvo sending 3 numbers via 20 copy coroutines\n\n";
    std::vector<::Run> runs = every_allocation_failing(program("tarvo"), args);
    ASSERT_FALSE(runs.empty());
    const ::Run& complete = runs.back();
    EXPECT_EQ(complete.out, console(header + "\nTarvo done\n"));
    EXPECT_EQ(complete.err, no_leak);

    std::vector<int> coroutines;
    for (int n = 1; n < static_cast<int>(runs.size()); ++n) {
        const ::Run& run = runs[n - 1];
        if (is_start_up_failure(run, n)) continue;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(run.out, m, std::regex("Tarvo cannot create coroutine (\\d+) of 23: no memory")))
            << n << ": " << run.out;
        coroutines.push_back(std::stoi(m[1]));
        EXPECT_EQ(run.out, console(header + m.str(0) + "\n") + "\nExecution finished, return code 20\n") << n;
        EXPECT_EQ(run.status, 20) << n;
        EXPECT_EQ(run.err, refused(n)) << n;
    }
    // Every coroutine of the chain, the reaper first, is the one that fails once.
    std::vector<int> each(23);
    for (int k = 0; k < 23; ++k) each[k] = k + 1;
    EXPECT_EQ(coroutines, each);
}

TEST(AllocationFailingInTurn, PlexaEndsAsItsShortagesAreDescribed)
{
    const std::vector<std::string> args = {"-n", "3", "-s", "20", "-p", "5"};
    std::vector<::Run> runs = every_allocation_failing(program("plexa"), args);
    ASSERT_FALSE(runs.empty());
    const ::Run& complete = runs.back();
    EXPECT_EQ(complete.err, no_leak);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(complete.out, m, std::regex("Messages processed: 19\r\n\r$"))) << complete.out;
    const std::string head = complete.out.substr(0, m.position(0));

    const std::string failed = "\nExecution finished, return code 20\n";
    std::map<std::string, int> seen;
    std::vector<int> made;
    for (int n = 1; n < static_cast<int>(runs.size()); ++n) {
        const ::Run& run = runs[n - 1];
        if (is_start_up_failure(run, n)) continue;
        EXPECT_EQ(run.err, refused(n)) << n;
        const std::string tail = run.out.rfind(head, 0) == 0 ? run.out.substr(head.size()) : "";
        if (tail == console("Can't initialise the random number generator\n") + failed) {
            ++seen["generator"];
        } else if (tail == console("Can't allocate space for the node work queues\n") + failed) {
            ++seen["work queues"];
        } else if (std::regex_match(tail, m, std::regex("Can't create the coroutines for 3 messages: only (\\d) could "
                                                         "be made\r\n\r\nExecution finished, return code 20\n"))) {
            // Nothing runs unless every message can: a count without one of them is wrong.
            made.push_back(std::stoi(m[1]));
            ++seen["messages"];
        } else {
            // Only the deadline's coroutine may be missing: the run is the same without it.
            EXPECT_EQ(run.out, complete.out) << n;
            EXPECT_EQ(run.status, 0) << n;
            ++seen["deadline"];
            continue;
        }
        EXPECT_EQ(run.status, 20) << n;
    }
    // The generator, the three vectors, the deadline, then one coroutine per node in order.
    EXPECT_EQ(seen,
              (std::map<std::string, int>{{"generator", 1}, {"work queues", 3}, {"deadline", 1}, {"messages", 3}}));
    EXPECT_EQ(made, (std::vector<int>{0, 1, 2}));
}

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
        EXPECT_EQ(run.err, refused(n)) << n;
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
