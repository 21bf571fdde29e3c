// SPDX-License-Identifier: MIT
// The smallest program: its argument string and its one line.
#include <gtest/gtest.h>

#include "run_program.h"

namespace {

TEST(Hello, GreetsTheWorldOrItsArguments)
{
    ::Run plain = run_program(program("hello"), {});
    EXPECT_EQ(plain.out, console("Hello, world!\n"));
    EXPECT_EQ(plain.status, 0);
    ::Run named = run_program(program("hello"), {"there", "big world"});
    EXPECT_EQ(named.out, console("Hello, there \"big world\"!\n"));
    EXPECT_EQ(named.status, 0);
}

}  // namespace
