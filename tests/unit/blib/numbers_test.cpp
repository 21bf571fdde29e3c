// SPDX-License-Identifier: MIT
// Numbers from strings: strtonum, numberfits and strdecval.
#include <climits>

#include "word_test.h"

namespace {

using wt::call;
using wt::str;

class Numbers : public wt::WordTest {};

TEST_F(Numbers, StrtonumSignRadixAndQuotedCharacter)
{
    struct Case {
        std::string text;
        Word result, result2;
    } cases[] = {
        {"12", TRUE, 12},         {"+7", TRUE, 7},          {"-12", TRUE, -12},      {"0", TRUE, 0},
        {"#17", TRUE, 15},        {"#o17", TRUE, 15},       {"#O17", TRUE, 15},      {"#x1F", TRUE, 31},
        {"#XfF", TRUE, 255},      {"-#x1F", TRUE, -31},     {"#b101", TRUE, 5},      {"+#B11", TRUE, 3},
        {"'A'", TRUE, 65},        {"'''", TRUE, '\''},      {"'-'", TRUE, '-'},
        // A sign, "#" or a radix letter with nothing after it is zero.
        {"-", TRUE, 0},           {"+", TRUE, 0},           {"#", TRUE, 0},          {"#x", TRUE, 0},
        {"-#", TRUE, 0},          {"-#b", TRUE, 0},
        // Values wrap modulo 2 to the 32nd.
        {"4294967297", TRUE, 1},  {"-2147483648", TRUE, INT_MIN},                    {"#xFFFFFFFF", TRUE, -1},
        // A refusal leaves in result2 what was accumulated before the bad digit.
        {"", FALSE, 0},           {"12a", FALSE, 12},       {"#8", FALSE, 0},        {"#o78", FALSE, 7},
        {"#b102", FALSE, 2},      {"zz", FALSE, 0},         {"'ab'", FALSE, 0},      {"1 2", FALSE, 1},
        {"--1", FALSE, 0},        {"#x1G", FALSE, 1},
    };
    for (const Case& c : cases) {
        G(slot::result2) = 999;
        EXPECT_EQ(call(slot::strtonum, str(c.text)), c.result) << c.text;
        EXPECT_EQ(G(slot::result2), c.result2) << c.text;
    }
}

// A decimal number is a signed word; after a radix prefix the digits are a word's 32 bits.
TEST_F(Numbers, NumberfitsTellsWhetherStrtonumKeptEveryDigit)
{
    struct Case {
        std::string text;
        Word fits;
    } cases[] = {
        {"2147483647", TRUE},        {"+2147483647", TRUE},      {"-2147483648", TRUE},
        {"0000000000002147483647", TRUE},                         {"0", TRUE},
        {"2147483648", FALSE},       {"+2147483648", FALSE},     {"-2147483649", FALSE},
        {"4294967296", FALSE},       {"4294967297", FALSE},      {"99999999999", FALSE},
        {"18446744073709551616", FALSE},                          {"-4294967296", FALSE},
        {"#xFFFFFFFF", TRUE},        {"#x0FFFFFFFF", TRUE},      {"-#x80000000", TRUE},
        {"#37777777777", TRUE},      {"#b" + std::string(32, '1'), TRUE},
        {"#x100000000", FALSE},      {"#40000000000", FALSE},    {"#b1" + std::string(32, '0'), FALSE},
        {"-#xFFFFFFFFF", FALSE},
        // What has no digits fits; what strtonum refuses is no number that could.
        {"'A'", TRUE},               {"-", TRUE},                {"#x", TRUE},
        {"", FALSE},                 {"12a", FALSE},             {"99999999999x", FALSE},
    };
    for (const Case& c : cases) {
        G(slot::result2) = 999;
        EXPECT_EQ(call(slot::numberfits, str(c.text)), c.fits) << c.text;
        EXPECT_EQ(G(slot::result2), 999) << c.text;
    }
    // strtonum itself still answers the wrapped value.
    EXPECT_EQ(call(slot::strtonum, str("99999999999")), TRUE);
    EXPECT_EQ(G(slot::result2), static_cast<Word>(99999999999 % 4294967296));
}

TEST_F(Numbers, StrdecvalTakesDigitsOnlyAndALeadingMinus)
{
    struct Case {
        std::string text;
        Word value;
    } cases[] = {
        {"1-2x3", 123}, {"-1,000", -1000}, {"", 0}, {"abc", 0}, {"-", 0},
        {"007", 7},     {"x-5", 5},        {"#x10", 10},     {"4294967297", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(call(slot::strdecval, str(c.text)), c.value) << c.text;
}

}  // namespace
