// SPDX-License-Identifier: MIT
// Console output of a whole program: line buffering, the CR LF CR of a newline, and
// diagnostics that go straight to the console.
#include <gtest/gtest.h>

#include "run_program.h"

TEST(ConsoleLines, ExactBytesOnStandardOutput)
{
    auto run = run_program(test_program("console_lines"), {});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, console("one 1\n") + "diag x\r\n" + console("abc\n") + console("  5|FF|st  |nodes\n") + "\f" +
                           console("\x1b\n"));
}
