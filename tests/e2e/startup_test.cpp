// SPDX-License-Identifier: MIT
// Start-up and shutdown of a whole program: the argument string, the exit status and its
// message, the end of a run by finish or by a call through an unset slot, and the
// allocation failures of start-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_shortage.h"
#include "run_program.h"

namespace {

struct ArgumentCase {
    std::vector<std::string> args;
    std::string shown;  // what show_args writes: [string]length
};

TEST(StartupArguments, BecomeOnePackedString)
{
    const ArgumentCase cases[] = {
        {{}, "[]0"},
        {{"a", "b c"}, "[a \"b c\"]7"},
        {{"x\ny"}, "[\"x*ny\"]6"},
        {{"a", "", "b"}, "[a  b]4"},
        {{"", "b"}, "[ b]2"},
        {{"say\"hi\"", "-k=3"}, "[say\"hi\" -k=3]12"},
        {{"tab\there"}, "[tab\there]8"},
        {{"two  blanks", "\n"}, "[\"two  blanks\" \"*n\"]18"},
    };
    for (const ArgumentCase& c : cases) {
        ::Run run = run_program(test_program("show_args"), c.args);
        EXPECT_EQ(run.out, c.shown + "\r\n") << c.shown;
        EXPECT_EQ(run.status, 0) << c.shown;
    }
}

TEST(StartupArguments, FullLengthIsKept)
{
    std::string text(255, 'q');
    ::Run run = run_program(test_program("show_args"), {text});
    EXPECT_EQ(run.out, "[" + text + "]255\r\n");
    EXPECT_EQ(run.status, 0);

    // 127 arguments of one character and their blanks: 253 characters, then "*n" quoted
    // grows the last one past the end.
    std::vector<std::string> many(127, "z");
    EXPECT_EQ(run_program(test_program("show_args"), many).status, 0);
    many.back() = "\n";
    ::Run grown = run_program(test_program("show_args"), many);
    EXPECT_EQ(grown.out, "arguments too long: 256 characters, at most 255\n");
    EXPECT_EQ(grown.status, 20);
}

TEST(StartupArguments, TooLongIsRefusedNotTruncated)
{
    ::Run run = run_program(test_program("show_args"), {std::string(200, 'a'), std::string(99, 'b')});
    EXPECT_EQ(run.out, "arguments too long: 300 characters, at most 255\n");
    EXPECT_EQ(run.status, 20);
}

struct ExitCase {
    std::vector<std::string> args;
    std::string out;
    int status;
};

TEST(StartupExit, StatusIsTheResultOfProgstartOrFinish)
{
    const ExitCase cases[] = {
        {{"return", "0"}, "", 0},
        {{"return", "5"}, "\nExecution finished, return code 5\n", 5},
        {{"return", "-3"}, "\nExecution finished, return code -3\n", 253},
        {{"return", "256"}, "\nExecution finished, return code 256\n", 255},
        {{"return", "-256"}, "\nExecution finished, return code -256\n", 255},
        {{"finish", "7"}, "\nExecution finished, return code 7\n", 7},
        {{"finish", "0"}, "", 0},
    };
    for (const ExitCase& c : cases) {
        ::Run run = run_program(test_program("exit_with"), c.args);
        EXPECT_EQ(run.out, c.out) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(run.status, c.status) << c.args[0] << " " << c.args[1];
    }
}

TEST(StartupExit, CallThroughUnsetSlotNamesTheSlot)
{
    for (const char* n : {"26", "1000", "73"}) {
        ::Run run = run_program(test_program("exit_with"), {"unset", n});
        EXPECT_EQ(run.out.rfind(std::string("\nCall through unset global ") + n + " in coroutine ", 0), 0u) << run.out;
        EXPECT_EQ(run.out.back(), '\n');
        EXPECT_EQ(run.status, 20);
    }
}

TEST(StartupExit, AllocationFailuresInStartupOrder)
{
    // The argument buffer is 256 words, the global vector 1001 (a block of 1024), the root
    // stack more than 10001 words: each limit lets the earlier ones through.
    const ExitCase cases[] = {
        {{"0"}, start_up_refusal("parms"), 20},
        {{"255"}, start_up_refusal("parms"), 20},
        {{"300"}, start_up_refusal("globbase"), 20},
        {{"2000"}, start_up_refusal("stackbase"), 20},
        {{"10000"}, start_up_refusal("stackbase"), 20},
    };
    for (const ExitCase& c : cases) {
        RunOptions options;
        options.environment = {"WORD_HEAP_LIMIT=" + c.args[0]};
        ::Run run = run_program(test_program("exit_with"), {"return", "5"}, options);
        EXPECT_EQ(run.out, c.out) << "limit " << c.args[0];
        EXPECT_EQ(run.status, c.status) << "limit " << c.args[0];
    }
}

}  // namespace

namespace {

// The end of a run writes out a last line that has no newline and gives back the console
// streams, whether progstart returns or finish ends the run.
TEST(Shutdown, WritesTheLastUnfinishedLineAndLeavesNothingAllocated)
{
    RunOptions options;
    options.environment = {"WORD_HEAP_CHECK=1"};
    ::Run returned = run_program(test_program("unfinished_line"), {}, options);
    EXPECT_EQ(returned.out, "no newline");
    EXPECT_EQ(returned.status, 0);
    EXPECT_EQ(returned.err, "word heap: 0 words in use at exit\n");
    ::Run finished = run_program(test_program("unfinished_line"), {"f"}, options);
    EXPECT_EQ(finished.out, "no newline\nExecution finished, return code 3\n");
    EXPECT_EQ(finished.status, 3);
    EXPECT_EQ(finished.err, "word heap: 0 words in use at exit\n");
}

}  // namespace
