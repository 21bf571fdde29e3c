// SPDX-License-Identifier: MIT
// The writers called directly, and rdnumber on the current input.
#include "stream_fixtures.h"

namespace {

using fixtures::recorded;
using wt::call;

class Writers : public fixtures::CapturedOutput {};

TEST_F(Writers, NewlineAndNewPage)
{
    call(slot::wrnewline);
    call(slot::wrnewpage);
    EXPECT_EQ(recorded(), "\n\f");
}

TEST_F(Writers, WidthsBelowOneStillWriteTheWholeNumber)
{
    // The decimal writers give the whole number at any width below one, but hex and octal write
    // just the lowest digit: C of ABC, and 1 of octal 11.
    call(slot::wrdec, 123, -5);
    call(slot::wrdeczero, -7, 0);
    call(slot::wrunsigned, 10, -1);
    call(slot::wrhex, 0xabc, -2);
    call(slot::wroct, 9, 0);
    EXPECT_EQ(recorded(), "123-7" "10" "C" "1");
}

TEST_F(Writers, DecimalsOfEveryLength)
{
    std::vector<Word> values{0, 2147483647, -2147483647 - 1};
    // Each power of ten is tried with its neighbours, where the number of digits changes, and
    // negated. The counter has 64 bits because its last step reaches ten thousand million, beyond
    // a word.
    for (std::int64_t p = 1; p <= 1000000000; p *= 10)
        for (std::int64_t v : {p - 1, p, p + 1, -p}) values.push_back(static_cast<Word>(v));
    for (Word v : values) {
        recorded().clear();
        call(slot::wrnum, v);
        EXPECT_EQ(recorded(), std::to_string(v));
    }
}

TEST_F(Writers, StringPaddingAfterABadString)
{
    // The placeholder has 14 characters, so width 16 adds two spaces.
    call(slot::wrstrpad, -40, 16);
    EXPECT_EQ(recorded(), "##Bad string##  ");
}

class Rdnumber : public fixtures::StreamTest {};

TEST_F(Rdnumber, ReadsASignedNumberAndLeavesTheCharacterAfterIt)
{
    // result2 is 0 once a sign or digit was read, even if no digit follows the sign, and -1 if
    // neither was found. Values wrap at 32 bits, so 4294967301 gives 5. A next character of -1
    // means the end of the input.
    struct Case {
        const char* input;
        Word value, result2, next;
    } cases[] = {
        {"  -17x", -17, 0, 'x'},
        {"abc", 0, -1, 'a'},
        {"+x", 0, 0, 'x'},
        {"-", 0, 0, -1},
        {" \t\n\r\n+42 ", 42, 0, ' '},
        {"\n\n", 0, -1, -1},
        {"", 0, -1, -1},
        {"007\n", 7, 0, '\n'},
        {"2147483648", -2147483647 - 1, 0, -1},
        {"4294967301", 5, 0, -1},
        {"-0", 0, 0, -1},
        {"12", 12, 0, -1},  // the last digit is not read again
    };
    for (const Case& c : cases) {
        input({c.input});
        // 99 is neither possible outcome, so rdnumber must set result2 itself.
        G(slot::result2) = 99;
        EXPECT_EQ(call(slot::rdnumber), c.value) << c.input;
        EXPECT_EQ(G(slot::result2), c.result2) << c.input;
        EXPECT_EQ(call(slot::getch), c.next) << c.input;
    }
}

TEST_F(Rdnumber, DigitsAcrossRefills)
{
    // Each piece is a separate refill, so the value must carry over from one buffer to the next.
    input({"1", "23", "4;"});
    EXPECT_EQ(call(slot::rdnumber), 1234);
    EXPECT_EQ(call(slot::getch), ';');
}

}  // namespace
