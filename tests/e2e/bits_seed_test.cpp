// SPDX-License-Identifier: MIT
// The seed every program starts with: 12345, whose sequence is known.
#include <gtest/gtest.h>

#include "run_program.h"

TEST(BitsSeed, AFreshProgramStartsFromTheSameSeed)
{
    auto draws = run_program(test_program("bits_seed"), {});
    EXPECT_EQ(draws.status, 0);
    EXPECT_EQ(draws.out, console("72 81 42 32 7 \n"));
    auto seed = run_program(test_program("bits_seed"), {"seed"});
    EXPECT_EQ(seed.status, 0);
    EXPECT_EQ(seed.out, console("12345\n"));
}
