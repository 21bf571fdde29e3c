// SPDX-License-Identifier: MIT
// Runs of words, bit vectors, the library's random numbers and callcount.
#include <climits>
#include <vector>

#include "sys_override.h"
#include "word_test.h"

namespace {

using wt::call;

// Checks the word-block, bit-vector, random-number and call-counting routines by calling them
// through their global slots and comparing the words they leave in memory. The helpers below write
// and read back runs of words, so a test can also check the words next to the target. The
// random-number tests share one seed in the library, which their fixture sets before and restores
// after each test. The callcount tests read the counted procedure's own result from the result2
// global, and one of them replaces the host's sys call to supply known counts.
class Bits : public wt::WordTest {};

std::vector<Word> words(Word v, int n) { return std::vector<Word>(word::at(v), word::at(v) + n); }
void fill(Word v, std::vector<Word> values)
{
    for (std::size_t i = 0; i < values.size(); ++i) word::at(v)[i] = values[i];
}

TEST_F(Bits, MovewordsCopiesUpwardAndZerowordsClears)
{
    // wt::vec takes the highest index, so wt::vec(5) has room for the six words filled in below.
    Word from = wt::vec(5), to = wt::vec(5);
    fill(from, {1, 2, 3, 4, 5, 6});
    fill(to, {9, 9, 9, 9, 9, 9});
    call(slot::movewords, from, to, 0);
    EXPECT_EQ(words(to, 6), (std::vector<Word>{9, 9, 9, 9, 9, 9})) << "n = 0 changes nothing";
    call(slot::movewords, from, to, 4);
    EXPECT_EQ(words(to, 6), (std::vector<Word>{1, 2, 3, 4, 9, 9}));

    // Ascending order over an overlap: each copied word is copied again one further on.
    call(slot::movewords, from, from + 1, 4);
    EXPECT_EQ(words(from, 6), (std::vector<Word>{1, 1, 1, 1, 1, 6}));

    call(slot::zerowords, to, 0);
    EXPECT_EQ(words(to, 6), (std::vector<Word>{1, 2, 3, 4, 9, 9}));
    call(slot::zerowords, to + 1, 3);
    EXPECT_EQ(words(to, 6), (std::vector<Word>{1, 0, 0, 0, 9, 9}));
}

TEST_F(Bits, ProbebitReadsBitNOfWordNOver32)
{
    Word v = wt::vec(2);
    // Word 0 holds bit 0, word 1 holds bit 33 (32 + 1) and word 2 holds bit 95 (64 + 31), the sign
    // bit.
    fill(v, {1, 2, INT_MIN});
    struct Case {
        Word n, expected;
    } cases[] = {{0, TRUE}, {1, FALSE}, {32, FALSE}, {33, TRUE}, {31, FALSE}, {95, TRUE}, {94, FALSE}};
    for (const Case& c : cases) EXPECT_EQ(call(slot::probebit, c.n, v), c.expected) << c.n;
}

TEST_F(Bits, MarkbitSetsAndClearsAndAnswersThePreviousBit)
{
    Word v = wt::vec(1);
    EXPECT_EQ(call(slot::markbit, 5, v, TRUE), FALSE);
    EXPECT_EQ(word::at(v)[0], 32);
    EXPECT_EQ(call(slot::markbit, 5, v, TRUE), TRUE);
    EXPECT_EQ(word::at(v)[0], 32);
    EXPECT_EQ(call(slot::markbit, 5, v, 0), TRUE);
    EXPECT_EQ(word::at(v)[0], 0);
    EXPECT_EQ(call(slot::markbit, 63, v, 7), FALSE) << "any nonzero state sets";
    EXPECT_EQ(word::at(v)[1], INT_MIN);
    EXPECT_EQ(call(slot::probebit, 63, v), TRUE);
}

// A negative bit number lies outside the vector: it reads as clear and nothing is stored,
// not even in the word just before the vector.
TEST_F(Bits, NegativeBitNumbersTouchNothing)
{
    Word v = wt::vec(2);
    // All bits are set so that a stray read would answer TRUE and a stray clear would change a
    // word. The vector under test starts at v + 1, which makes v[0] the word just before it.
    fill(v, {-1, -1, -1});
    for (Word n : {-1, -32, -33, INT_MIN}) {
        EXPECT_EQ(call(slot::probebit, n, v + 1), FALSE) << n;
        EXPECT_EQ(call(slot::markbit, n, v + 1, 0), FALSE) << n;
    }
    EXPECT_EQ(words(v, 3), (std::vector<Word>{-1, -1, -1}));
}

class RandomNumbers : public Bits {
protected:
    // setrandseed answers the seed it replaces, which is kept so that TearDown can put it back for
    // later tests.
    void SetUp() override { saved_ = call(slot::setrandseed, 12345); }
    void TearDown() override
    {
        call(slot::setrandseed, saved_);
        Bits::TearDown();
    }
    static std::vector<Word> draws(Word n, int count)
    {
        std::vector<Word> out;
        for (int i = 0; i < count; ++i) out.push_back(call(slot::randnum, n));
        return out;
    }

private:
    Word saved_ = 0;
};

TEST_F(RandomNumbers, SequencesFromTheInitialSeed)
{
    EXPECT_EQ(draws(100, 5), (std::vector<Word>{72, 81, 42, 32, 7}));
    call(slot::setrandseed, 12345);
    EXPECT_EQ(draws(6, 5), (std::vector<Word>{2, 1, 6, 4, 1}));
}

TEST_F(RandomNumbers, EachCallAdvancesTheSeed)
{
    call(slot::randnum, 10);
    // Reading the seed also resets it to 12345, so the next two draws start from there again and
    // not from 1203309814.
    EXPECT_EQ(call(slot::setrandseed, 12345), 1203309814);
    call(slot::randnum, 10);
    call(slot::randnum, 10);
    EXPECT_EQ(call(slot::setrandseed, 99), -58605841);
    std::vector<Word> first = draws(1000, 8);
    call(slot::setrandseed, 99);
    EXPECT_EQ(draws(1000, 8), first) << "the same seed gives the same sequence";
    // Results run from 1 to n inclusive, so a range of 1 can give nothing but 1.
    EXPECT_EQ(draws(1, 20), std::vector<Word>(20, 1));
}

// randnum(0) has no number to give: 0, and the seed moves on as for any call.
TEST_F(RandomNumbers, ZeroRangeAnswersZero)
{
    EXPECT_EQ(call(slot::randnum, 0), 0);
    EXPECT_EQ(call(slot::setrandseed, 12345), 1203309814);
}

Word two_arguments(Word* P, Word a, Word b)
{
    Frame<5> F(P);
    return a * 10 + b;
}

Word eleventh_argument(Word* P, Word, Word)
{
    // Arguments start at frame word 3, so the eleventh is in word 3 + 10 = 13 and the frame needs
    // 14 words.
    Frame<14> F(P);
    return F[13];
}

TEST_F(Bits, CallcountOnAHostWithoutCounting)
{
    wt::CaptureStdout out;
    Word r = call(slot::callcount, word::procedure_value(two_arguments), 3, 4);
    EXPECT_EQ(out.stop(), "\nBad sys -1\n\nBad sys -1\n");
    // This is what 2147483647 - count - 32 gives for a count of -1, with the subtraction wrapping
    // at 32 bits.
    EXPECT_EQ(r, 2147483616);
    EXPECT_EQ(G(slot::result2), 34);

    wt::CaptureStdout again;
    call(slot::callcount, word::procedure_value(eleventh_argument), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11);
    again.stop();
    EXPECT_EQ(G(slot::result2), 11);
}

// A host that counts down: the first call starts the count, the second hands back what
// the first answered and gets the count now.
TEST_F(Bits, CallcountAnswersTheCountsUsed)
{
    std::vector<std::pair<Word, Word>> seen;
    sys_override::SysOverride counting([&](Word* P, Word& result) {
        // P[3] is the operation and P[4] its argument. Answering false declines every operation
        // but -1.
        if (P[3] != -1) return false;
        // The call is recorded before the size is tested, so a size of 1 means the first call.
        seen.emplace_back(P[3], P[4]);
        result = seen.size() == 1 ? 2147483000 : 2147482000;
        return true;
    });
    EXPECT_EQ(call(slot::callcount, word::procedure_value(two_arguments), 1, 2), 2147483647 - 2147482000 - 32);
    EXPECT_EQ(seen, (std::vector<std::pair<Word, Word>>{{-1, 2147483647}, {-1, 2147483000}}));
    EXPECT_EQ(G(slot::result2), 12);
}

}  // namespace
