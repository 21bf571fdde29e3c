// SPDX-License-Identifier: MIT
// Argument parsing in a whole program: the argument text is read once per run, so a
// second rdargs continues where the first stopped, and /P keys prompt on the terminal.
//
// Its program takes its key string from the first item of the text, then reports each key
// word of rdargs, then those of a second rdargs with the key "again".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.h"
#include "terminal_session.h"

namespace {

struct Case {
    std::vector<std::string> args;
    std::string shown;  // before the console's newline translation
};

TEST(ArgumentText, IsConsumedOncePerRun)
{
    const Case cases[] = {
        {{"a,b/S", "x", "b"}, "'x' TRUE result2 2\n0 result2 0\n"},
        {{"a", "x", ";", "y"}, "'x' result2 1\n'y' result2 1\n"},
        {{"n/N", "#x1F", ";", "z"}, "#31 result2 1\n'z' result2 1\n"},
        {{"a/A"}, "fail 120\n0 result2 0\n"},
        // The first rdargs stops at the item it refused; the second reads on from there.
        {{"k/K", "7", "8"}, "fail 120\n'8' result2 1\n"},
    };
    for (const Case& c : cases) {
        ::Run run = run_program(test_program("arguments"), c.args);
        EXPECT_EQ(run.out, console(c.shown)) << c.args[0];
        EXPECT_EQ(run.status, 0) << c.args[0];
    }
}

// On the terminal a newline written to the console comes out as CR CR LF CR.
std::string on_terminal(const std::string& text)
{
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\r\n\r") : std::string(1, c);
    return out;
}

TEST(ArgumentText, PromptsForPKeysOnTheTerminal)
{
    const std::string message = "BLIB: rdargs: case 0, 3 or 4 reached\n";
    const Case cases[] = {
        {{"a/P,b/S/P"}, "a > " + message + "b (yes/no) > " + message + "0 0 result2 0\n0 result2 0\n"},
        {{"a/P,b/S/P", ";", "hello", "yes"}, "a > b (yes/no) > 'hello' TRUE result2 2\n0 result2 0\n"},
        {{"a/P/N,b/S/P", ";", "42", "NO"}, "a > b (yes/no) > #42 0 result2 1\n0 result2 0\n"},
    };
    for (const Case& c : cases) {
        TerminalSession session(test_program("arguments"), c.args);
        EXPECT_EQ(session.finish(), 0) << c.args.size();
        EXPECT_EQ(session.output(), on_terminal(c.shown)) << c.args.size();
    }
}

}  // namespace
