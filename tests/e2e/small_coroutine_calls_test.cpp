// SPDX-License-Identifier: MIT
// The library's calls fit the smallest coroutines, in a program compiled with optimisation
// or without: a trace line, and the reports of a misused deleteco, freevec or put.record,
// after which the coroutine goes on as the library's reports promise.
#include <gtest/gtest.h>

#include <string>

#include "run_program.h"

namespace {

TEST(SmallCoroutineCalls, TraceLinesAndReportsFitEveryBuildOfTheProgram)
{
    const std::string went_on = console("went on\n");
    struct Case {
        const char* mode;
        std::string out;  // before "went on"
    } cases[] = {
        {"writefmt", console("   42: line -7\n")},
        {"nested", console("   42: line -7\n")},
        // A report goes straight to the console, each newline as CR LF; sysabort's line follows.
        {"deleteco", "BLIB co=C: cannot deleteco 12345 -- not found\r\n\nBad sys 0\n"},
        {"freevec", "BLIB: co=C: freevec failure, ptr=12345\r\n\nBad sys 0\n"},
        {"record", "BLIB co=C: put.record id not inout\r\n\nBad sys 0\n"},
    };
    for (const char* program : {"small_coroutine_calls", "small_coroutine_calls_O0"}) {
        for (const char* words : {"100", "200"}) {
            for (const Case& c : cases) {
                const std::string name = std::string(program) + " " + words + " " + c.mode;
                ::Run run = run_program(test_program(program), {words, c.mode});
                std::string expected = c.out;
                if (std::size_t at = expected.find("co=C"); at != std::string::npos) {
                    std::size_t digits = run.out.find_first_not_of("0123456789", at + 3);
                    if (digits == at + 3) {
                        ADD_FAILURE() << name << ": " << run.out;
                        continue;
                    }
                    expected.replace(at + 3, 1, run.out.substr(at + 3, digits - at - 3));
                }
                EXPECT_EQ(run.out, expected + went_on + console(std::string("callco answered ") + c.mode[0] + "\n"))
                    << name;
                EXPECT_EQ(run.status, 0) << name;
            }
        }
    }
}

}  // namespace
