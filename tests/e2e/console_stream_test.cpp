// SPDX-License-Identifier: MIT
// The console streams of a whole program: the line reader's erasing and pieces, fed on
// standard input (not a terminal, so keys are not echoed), and the writer's exact bytes.
#include <gtest/gtest.h>

#include <string>

#include "run_program.h"

namespace {

TEST(ConsoleStream, LinesAreEditedAndDeliveredInPiecesOf4096)
{
    const std::string erase = " \b";             // after a backspace
    const std::string erase_delete = "\b \b\b";  // after a delete, before the erase
    struct Case {
        std::string input;
        std::string out;
    } cases[] = {
        {"xy\bz\n", erase + console("3:xz$\n")},
        {"ab\x7f\n", erase_delete + erase + console("2:a$\n")},
        {"\b\bq\n", erase + erase + console("2:q$\n")},
        {"one\ntwo\n", console("4:one$\n4:two$\n")},
        {"ab", console("2:ab\n")},
        {"", ""},
        {std::string(5000, 'a') + "\n", console("4096:\n905:\n")},
        {std::string(4096, 'a') + "\n", console("4096:\n1:$\n")},
    };
    for (const Case& c : cases) {
        RunOptions options;
        options.input = c.input;
        auto run = run_program(test_program("console_stream"), {}, options);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, c.out + console("eof -1\n")) << c.input.substr(0, 20);
    }
}

}  // namespace
