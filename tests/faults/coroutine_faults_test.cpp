// SPDX-License-Identifier: MIT
// Faults inside a created coroutine that the other tests do not reach: a guard word found
// broken when the coroutine is deleted, and a call through an unset global. Each ends the
// run with a message naming the coroutine, its body, its size and the procedure that
// created it (spawnco's caller, when spawnco did).
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "run_program.h"

namespace {

TEST(CoroutineFaults, AreReportedWithTheirCoroutine)
{
    struct Case {
        const char* mode;
        bool announced;  // the program writes "coroutine N made" first
        std::string message;
        std::string description;
    } cases[] = {
        {"guard", true, "Machine stack overflow in coroutine ", " (body overwrite_guard, 200 words, created in progstart)"},
        {"unset", true, "Call through unset global 777 in coroutine ", " (body call_unset, 200 words, created in progstart)"},
        {"spawned", false, "Call through unset global 777 in coroutine ",
         " (body call_unset, 200 words, created in start_worker)"},
    };
    for (const Case& c : cases) {
        ::Run run = run_program(test_program("coroutine_faults"), {c.mode});
        std::smatch m;
        ASSERT_TRUE(std::regex_match(run.out, m, std::regex("(coroutine (\\d+) made\r\n\r)?\n[^\n]* in coroutine (\\d+) [^\n]*\n")))
            << run.out;
        EXPECT_EQ(m[1].matched, c.announced) << c.mode;
        if (c.announced) {
            EXPECT_EQ(m.str(2), m.str(3)) << c.mode;
        }
        EXPECT_EQ(run.out, m.str(1) + "\n" + c.message + m.str(3) + c.description + "\n") << c.mode;
        EXPECT_EQ(run.status, 20) << c.mode;
        EXPECT_EQ(run.err, "") << c.mode;
    }
}

// Without a symbol table the report gives the procedure values in place of their names.
TEST(CoroutineFaults, AStrippedProgramNamesProceduresByTheirValues)
{
    ::Run run = run_program(test_program("coroutine_faults_stripped"), {"spawned"});
    std::smatch m;
    EXPECT_TRUE(std::regex_match(run.out, m,
                                 std::regex("\nCall through unset global 777 in coroutine \\d+ "
                                            "\\(body (\\d+), 200 words, created in (\\d+)\\)\n")))
        << run.out;
    EXPECT_NE(m.str(1), m.str(2));
    EXPECT_EQ(run.status, 20);
}

}  // namespace
