// SPDX-License-Identifier: MIT
// Faults inside a created coroutine that the other tests do not reach: a guard word found
// broken when the coroutine is deleted, and a call through an unset global. Each ends the
// run with a message naming the coroutine.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "run_program.h"

namespace {

TEST(CoroutineFaults, AreReportedWithTheirCoroutine)
{
    struct Case {
        const char* mode;
        std::string message;
    } cases[] = {{"guard", "Machine stack overflow in coroutine "}, {"unset", "Call through unset global 777 in coroutine "}};
    for (const Case& c : cases) {
        ::Run run = run_program(test_program("guard_word"), {c.mode});
        std::smatch m;
        ASSERT_TRUE(std::regex_search(run.out, m, std::regex("^coroutine (\\d+) made\r\n\r"))) << run.out;
        EXPECT_EQ(run.out, m.str(0) + "\n" + c.message + m.str(1) + "\n") << c.mode;
        EXPECT_EQ(run.status, 20) << c.mode;
        EXPECT_EQ(run.err, "") << c.mode;
    }
}

}  // namespace
