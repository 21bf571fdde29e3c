// An overflow of either stack of a coroutine ends the run with a message naming the
// coroutine, before anything is corrupted.
#include <gtest/gtest.h>

#include <regex>

#include "run_program.h"

namespace {

TEST(CoroutineOverflow, EitherStackIsReportedWithItsCoroutine)
{
    struct Case {
        const char* mode;
        const char* message;
    } cases[] = {{"word", "Word stack overflow in coroutine "}, {"machine", "Machine stack overflow in coroutine "}};
    for (const Case& c : cases) {
        ::Run run = run_program(test_program("coroutine_overflow"), {c.mode});
        std::smatch m;
        ASSERT_TRUE(std::regex_search(run.out, m, std::regex("^coroutine (\\d+) made\r\n\r"))) << run.out;
        EXPECT_EQ(run.out, m.str(0) + "\n" + c.message + m.str(1) + "\n") << c.mode;
        EXPECT_EQ(run.status, 20);
    }
}

}  // namespace
