// SPDX-License-Identifier: MIT
// An overflow of either stack of a coroutine ends the run with a message naming the
// coroutine, its body, its size and where it was created, before anything is corrupted; a
// coroutine whose frames fit its stack runs, however little room is left.
#include <gtest/gtest.h>

#include <regex>

#include "run_program.h"

namespace {

TEST(CoroutineOverflow, EitherStackIsReportedWithItsCoroutine)
{
    struct Case {
        const char* mode;
        const char* message;
        const char* body;
    } cases[] = {{"word", "Word stack overflow in coroutine ", "deeper_words"},
                 {"machine", "Machine stack overflow in coroutine ", "deeper_machine"}};
    for (const Case& c : cases) {
        ::Run run = run_program(test_program("coroutine_overflow"), {c.mode});
        std::smatch m;
        ASSERT_TRUE(std::regex_search(run.out, m, std::regex("^coroutine (\\d+) made\r\n\r"))) << run.out;
        EXPECT_EQ(run.out, m.str(0) + "\n" + c.message + m.str(1) + " (body " + c.body +
                               ", 1000 words, created in progstart)\n")
            << c.mode;
        EXPECT_EQ(run.status, 20);
    }
}

// A coroutine of size S has the stack vector words 0 to S + 6: its main loop calls the body
// on a frame at word 6 and cowait on a frame at word 9 (4 words: header and value), so the
// smallest coroutine has 6 words, and createco refuses a smaller one, answering 0. A body
// of 5 words that waits puts cowait's frame at word 11 and needs 8; recursion in frames of
// 5 words from word 6 ends at word 6 + 5 * depth. A call whose frame passes the end by one
// word is caught as an overflow of the coroutine that makes it; nothing less is refused.
TEST(CoroutineOverflow, FramesThatFitRunAndOneWordMoreIsCaught)
{
    enum Outcome { runs, refused_by_createco, caught_in_callco };
    struct Case {
        std::vector<std::string> args;
        Outcome outcome;
        std::string answers;  // what the program writes after "coroutine N made" when it runs
    } cases[] = {
        {{"size", "30"}, runs, "callco answered 6\n"},
        {{"size", "7"}, runs, "callco answered 6\n"},
        {{"size", "6"}, runs, "callco answered 6\n"},
        {{"size", "5"}, refused_by_createco, ""},
        {{"size", "0"}, refused_by_createco, ""},
        {{"pause", "8"}, runs, "callco answered 6\ncallco answered 12\n"},
        {{"pause", "7"}, caught_in_callco, ""},
        {{"deep", "10000", "1995"}, runs, "callco answered 1995\n"},
        {{"deep", "10000", "2000"}, runs, "callco answered 2000\n"},
        {{"deep", "9999", "2000"}, runs, "callco answered 2000\n"},
        {{"deep", "9999", "2001"}, caught_in_callco, ""},
        {{"deep", "10000", "2001"}, caught_in_callco, ""},
    };
    for (const Case& c : cases) {
        std::string name = c.args[0] + " " + c.args[1] + (c.args.size() > 2 ? " " + c.args[2] : "");
        ::Run run = run_program(test_program("coroutine_overflow"), c.args);
        std::smatch root;
        ASSERT_TRUE(std::regex_search(run.out, root, std::regex("^root (\\d+)\r\n\r"))) << name << ": " << run.out;
        const std::string rest = run.out.substr(root.length(0));
        std::smatch made;
        bool was_made = std::regex_search(rest, made, std::regex("^coroutine (\\d+) made\r\n\r"));
        switch (c.outcome) {
        case runs:
            ASSERT_TRUE(was_made) << name << ": " << run.out;
            EXPECT_EQ(rest, made.str(0) + console(c.answers + "deleteco answered -1\n")) << name;
            EXPECT_EQ(run.status, 0) << name;
            break;
        case refused_by_createco:
            EXPECT_EQ(rest, console("createco answered 0\n")) << name;
            EXPECT_EQ(run.status, 0) << name;
            break;
        case caught_in_callco:
            ASSERT_TRUE(was_made) << name << ": " << run.out;
            EXPECT_EQ(rest, made.str(0) + "\nWord stack overflow in coroutine " + made.str(1) + " (body " +
                                (c.args[0] == "pause" ? "wait_once" : "descend") + ", " + c.args[1] +
                                " words, created in progstart)\n")
                << name;
            EXPECT_EQ(run.status, 20) << name;
            break;
        }
    }
}

// The root stack likewise: frames of 5 words ending exactly at its last word run, and one
// word further is caught, the call that would store past the end included.
TEST(CoroutineOverflow, TheRootStackIsUsableToItsLastWord)
{
    struct Case {
        std::vector<std::string> args;  // depth, words left free after the last frame
        std::string out;
    } cases[] = {
        {{"1000", "0"}, console("answered 1000\n")},
        {{"1", "0"}, console("answered 1\n")},
        {{"1000", "-1"}, ""},
        {{"1", "-1"}, ""},
    };
    for (const Case& c : cases) {
        ::Run run = run_program(test_program("recurse_forever"), c.args);
        if (c.out.empty()) {
            EXPECT_TRUE(std::regex_match(run.out, std::regex("\nWord stack overflow in coroutine \\d+ \\(the root, 10000 words\\)\n")))
                << run.out;
            EXPECT_EQ(run.status, 20) << c.args[0] << " " << c.args[1];
        } else {
            EXPECT_EQ(run.out, c.out);
            EXPECT_EQ(run.status, 0) << c.args[0] << " " << c.args[1];
        }
    }
}

// A run that recurses without end overflows the root stack and is ended with the report.
TEST(CoroutineOverflow, WordStackOverflowEndsTheRun)
{
    ::Run run = run_program(test_program("recurse_forever"), {});
    EXPECT_EQ(run.out.rfind("\nWord stack overflow in coroutine ", 0), 0u) << run.out;
    EXPECT_EQ(run.status, 20);
}

}  // namespace
