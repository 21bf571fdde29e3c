// SPDX-License-Identifier: MIT
// Characters and packed strings, and the private copies of packed strings.
#include <string>
#include <vector>

#include "host/word_heap.h"
#include "sys_override.h"
#include "word/sysops.h"
#include "word_test.h"

namespace {

using wt::call;
using wt::str;

class Strings : public wt::WordTest {};

TEST_F(Strings, UpperchChangesOnlyAsciiLowerCase)
{
    // The brace and the backquote are the direct neighbours of z and a, so a range wrong by one at
    // either end fails here. Codes outside ASCII and -1 come back unchanged.
    struct Case {
        Word in, out;
    } cases[] = {{'a', 'A'}, {'z', 'Z'}, {'A', 'A'}, {'1', '1'}, {'{', '{'}, {'`', '`'}, {200, 200}, {-1, -1}};
    for (const Case& c : cases) EXPECT_EQ(call(slot::upperch, c.in), c.out) << c.in;
}

TEST_F(Strings, CmpchIsTheDifferenceOfUpperCasedCodes)
{
    EXPECT_EQ(call(slot::cmpch, 'a', 'A'), 0);
    // Both are upper-cased first: A minus C is -2.
    EXPECT_EQ(call(slot::cmpch, 'a', 'C'), -2);
}

TEST_F(Strings, CmpstrComparesIgnoringCase)
{
    // At the first differing character the result is the difference of the upper-cased codes, so
    // Zebra against apple gives Z minus A, 25. If one string is the beginning of the other, the
    // shorter one sorts first.
    struct Case {
        const char *a, *b;
        Word result;
    } cases[] = {{"abc", "ABC", 0}, {"ab", "abc", -1}, {"abd", "abc", 1}, {"b", "abc", 1},
                 {"", "", 0},       {"", "a", -1},     {"a", "", 1},      {"Zebra", "apple", 25}};
    for (const Case& c : cases) EXPECT_EQ(call(slot::cmpstr, str(c.a), str(c.b)), c.result) << c.a << " " << c.b;
}

TEST_F(Strings, CmpstrReadsTheLengthByteUnsigned)
{
    // A length of 200 has the top bit of its byte set and would be -56 if read as signed.
    std::string longer(200, 'x');
    EXPECT_EQ(call(slot::cmpstr, str(longer), str(longer)), 0);
    EXPECT_EQ(call(slot::cmpstr, str(longer), str(longer.substr(1))), 1);
}

TEST_F(Strings, CopystrCopiesLengthAndCharactersOnly)
{
    Word to = wt::vec(3);
    // The length and three characters fill bytes 0 to 3, so this word lies just past the copy.
    word::at(to)[1] = 0x41414141;
    call(slot::copystr, str("hey"), to);
    EXPECT_EQ(wt::text(to), "hey");
    EXPECT_EQ(word::byte(to, 4), 'A');  // bytes after the string are left as they were
}

TEST_F(Strings, PackAndUnpackRoundTrip)
{
    Word v = wt::vec(8);
    Word* w = word::at(v);
    const char* hello = "hello";
    // The unpacked form has the length in word 0 and then one character in each word.
    w[0] = 5;
    for (int i = 0; i < 5; ++i) w[i + 1] = hello[i];
    Word s = wt::vec(8);
    // Filled with ones so that the zeros checked below must have been written by packchars.
    word::at(s)[1] = -1;
    // The answer is the index of the last packed word: the length byte and five characters reach
    // into word 1, whose unused bytes are cleared.
    EXPECT_EQ(call(slot::packchars, v, s), 1);
    EXPECT_EQ(wt::text(s), "hello");
    EXPECT_EQ(word::byte(s, 6), 0);
    EXPECT_EQ(word::byte(s, 7), 0);

    Word back = wt::vec(8);
    call(slot::unpackchars, s, back);
    for (int i = 0; i <= 5; ++i) EXPECT_EQ(word::at(back)[i], w[i]) << i;
}

TEST_F(Strings, PackAndUnpackInPlace)
{
    Word v = wt::vec(8);
    Word* w = word::at(v);
    const char* text = "in place";
    w[0] = 8;
    for (int i = 0; i < 8; ++i) w[i + 1] = text[i];
    call(slot::packchars, v, v);
    EXPECT_EQ(wt::text(v), "in place");
    // In place, the order matters: storing the first character in word 1 overwrites bytes 4 to 7,
    // which still hold packed characters 4 to 7 unless they were read before.
    call(slot::unpackchars, v, v);
    EXPECT_EQ(w[0], 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(w[i + 1], text[i]) << i;
}

TEST_F(Strings, Halfwords)
{
    Word v = wt::vec(1);
    // The low byte comes first: 52 + 18 * 256 is 4660.
    word::byte(v, 2) = 52;
    word::byte(v, 3) = 18;
    EXPECT_EQ(call(slot::gethalf, v, 1), 4660);
    // Only the low 16 bits are kept, 70000 - 65536 = 4464, and the neighbouring halfword must not
    // change.
    call(slot::puthalf, v, 0, 70000);
    EXPECT_EQ(call(slot::gethalf, v, 0), 4464);
    EXPECT_EQ(call(slot::gethalf, v, 1), 4660);
}

TEST_F(Strings, MovebytesCopiesUpwardAndFills)
{
    Word a = str("abcde"), b = wt::vec(3);
    // These are byte addresses, four to a word; the 1 skips the length byte.
    Word from = 4 * a + 1, to = 4 * b;
    // The arguments are source count, source, filler, destination count and destination. Three
    // bytes are moved, two are filled, and the answer is the number of source bytes that found no
    // room: 0 here, 2 when five go into three.
    EXPECT_EQ(call(slot::movebytes, 3, from, ' ', 5, to), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(word::at(b)), 5), "abc  ");
    EXPECT_EQ(call(slot::movebytes, 5, from, ' ', 3, to), 2);
    word::byte(b, 0) = 'z';
    EXPECT_EQ(call(slot::movebytes, 5, from, ' ', 0, to), 5);
    EXPECT_EQ(word::byte(b, 0), 'z');
}

TEST_F(Strings, MovebytesOverlappingIsAForwardByteCopy)
{
    Word a = str("abcdef");
    Word start = 4 * a + 1;
    // The destination is one byte above the source, so each byte written is the next one read and
    // the first a spreads. A copy that allowed for overlap would give aabcdf.
    call(slot::movebytes, 4, start, 0, 4, start + 1);
    EXPECT_EQ(wt::text(a), "aaaaaf");
}

// dupstring asks for length / 4 + 1 words, copies bytes 0 to n, and its copy is freed by
// freestring like any vector.
TEST_F(Strings, DupstringMakesAPrivateCopy)
{
    // The length byte counts too: abc fits in one word, upper bound 0, while abcd needs five bytes
    // and so upper bound 1.
    struct Case {
        std::string text;
        Word upb;
    } cases[] = {{"", 0}, {"abc", 0}, {"abcd", 1}, {"hello, world", 3}, {std::string(200, 'x'), 50},
                 {std::string(255, 'y'), 63}};
    for (const Case& c : cases) {
        std::vector<Word> asked;
        Word copy = 0;
        {
            // The hook notes the upper bound of each allocation and returns false so that the real
            // operation still runs. The block ends its life before the copy is examined and freed.
            sys_override::SysOverride host([&](Word* P, Word&) {
                if (P[3] == op::allocwords) asked.push_back(P[4]);
                return false;
            });
            copy = call(slot::dupstring, str(c.text));
        }
        ASSERT_NE(copy, 0) << c.text.size();
        EXPECT_EQ(asked, std::vector<Word>{c.upb}) << c.text.size();
        EXPECT_EQ(wt::text(copy), c.text);
        EXPECT_TRUE(word_heap::is_handed_out(copy));
        EXPECT_EQ(call(slot::freestring, copy), TRUE);
        EXPECT_FALSE(word_heap::is_handed_out(copy));
    }
}

TEST_F(Strings, DupstringWithoutMemoryAnswersZeroQuietly)
{
    Word s = str("no room");
    std::int64_t limit = word_heap::limit();
    // With the limit at what is already in use, even one more word is refused. The source string
    // is made beforehand so that it does not meet the limit itself.
    word_heap::set_limit(word_heap::words_in_use());
    wt::CaptureStdout out;
    EXPECT_EQ(call(slot::dupstring, s), 0);
    EXPECT_EQ(out.stop(), "");
    word_heap::set_limit(limit);
}

// Releasing nothing is no error; releasing a string twice is freevec's failure.
TEST_F(Strings, FreeingZeroAndFreeingTwice)
{
    for (int releaser : {slot::freevec, slot::freestring}) {
        wt::CaptureStdout out;
        EXPECT_EQ(call(releaser, 0), 0) << releaser;
        EXPECT_EQ(out.stop(), "") << releaser;
    }
    Word copy = call(slot::dupstring, str("twice"));
    ASSERT_NE(copy, 0);
    EXPECT_EQ(call(slot::freestring, copy), TRUE);
    wt::CaptureStdout out;
    // The second release answers 0 and is reported with the running coroutine and the pointer.
    EXPECT_EQ(call(slot::freestring, copy), 0);
    EXPECT_EQ(out.stop(), "BLIB: co=" + std::to_string(G(slot::currco)) + ": freevec failure, ptr=" +
                              std::to_string(copy) + "\r\n\nBad sys 0\n");
}

}  // namespace
