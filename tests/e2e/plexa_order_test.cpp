// SPDX-License-Identifier: MIT
// plexa's event order against its benchmark floor, the same model written as a plain C++
// state machine with the same heap steps: on runs full of equal wake-up times the traces
// must be the same bytes, so the order the heap gives events of equal time is pinned by a
// second, independent implementation of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.h"

namespace {

TEST(PlexaOrder, TracesWithEqualTimesMatchTheFloor)
{
    const std::vector<std::vector<std::string>> cases = {
        {"-n", "1", "-p", "2", "-s", "20000", "-t"},
        {"-n", "3", "-s", "20", "-p", "5", "-t"},
        {"-n", "50", "-s", "5000", "-t"},
        {"-n", "20", "-s", "3000", "-p", "1", "-t"},
        // A deep heap where most events share their time with others.
        {"-n", "2000", "-s", "20000", "-p", "3", "-t", "-r", "9"},
        {"-n", "300", "-s", "20000", "-p", "2", "-t", "-r", "3"},
    };
    for (const std::vector<std::string>& args : cases) {
        const ::Run plexa = run_program(program("plexa"), args);
        const ::Run floor = run_program(program("plexa_floor"), args);
        EXPECT_EQ(plexa.status, 0) << args[1];
        EXPECT_EQ(floor.status, 0) << args[1];
        EXPECT_GT(plexa.out.size(), 1000u) << args[1];
        EXPECT_TRUE(plexa.out == floor.out) << "-n " << args[1] << ": the traces differ";
    }
}

}  // namespace
