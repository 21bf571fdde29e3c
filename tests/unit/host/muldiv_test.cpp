// SPDX-License-Identifier: MIT
// a * b / c on the double-length product: the host operation 26 and the machine-level
// muldiv of slot 5 give the same quotient and remainder.
#include "word/sysops.h"
#include "word_test.h"

namespace {

struct MuldivCase {
    Word a, b, c;
    Word quotient, remainder;
};

// The quotient keeps its low 32 bits; the remainder a*b - q*c has the sign of a*b; a zero
// divisor counts as 1.
const MuldivCase cases[] = {
    {7, 3, 0, 21, 0},
    {-7, 3, 2, -10, -1},
    {7, 3, -2, -10, 1},
    {3, 3, -4, -2, 1},
    {-7, -3, -4, -5, 1},
    {1000000, 1000000, 1000, 1000000000, 0},
    {1073741824, 8, 16, 536870912, 0},
    {123456789, 987654321, 1000, -1490420805, 269},
    {2147483647, 2147483647, 1, 1, 0},
    {2147483647, 2147483647, 3, 0, 1},
    {1073741824, 16, 1, 0, 0},
    {-2147483647 - 1, -1, 1, -2147483647 - 1, 0},
    {-2147483647 - 1, 2147483647, 7, -306783378, -2},
    {-2147483647 - 1, -2147483647 - 1, -1, 0, 0},
    {1073741824, 5, -2147483647 - 1, -2, 1073741824},
    {-2147483647 - 1, 3, -2147483647 - 1, 3, 0},
    {5, 0, 3, 0, 0},
    {0, 0, 0, 0, 0},
};

TEST(HostMuldiv, HostOperation)
{
    for (const MuldivCase& t : cases) {
        G(slot::result2) = 12345;
        EXPECT_EQ(wt::call(slot::sys, op::hostmuldiv, t.a, t.b, t.c), t.quotient) << t.a << " " << t.b << " " << t.c;
        EXPECT_EQ(G(slot::result2), t.remainder) << t.a << " " << t.b << " " << t.c;
    }
}

TEST(HostMuldiv, MachineLevelEntry)
{
    for (const MuldivCase& t : cases) {
        G(slot::result2) = 12345;
        EXPECT_EQ(wt::call(slot::muldiv, t.a, t.b, t.c), t.quotient) << t.a << " " << t.b << " " << t.c;
        EXPECT_EQ(G(slot::result2), t.remainder) << t.a << " " << t.b << " " << t.c;
    }
}

}  // namespace
