// SPDX-License-Identifier: MIT
// The word heap through allocwords and freewords: reuse, refusal of what it did not hand
// out, the limit, and large vectors that coalesce.
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "host/word_heap.h"
#include "word/sysops.h"
#include "word_test.h"

namespace {

Word alloc(Word upb) { return wt::call(slot::sys, op::allocwords, upb); }
Word release(Word v) { return wt::call(slot::sys, op::freewords, v); }

// Words in a 64 KiB page.
constexpr Word page_words = 16384;

class HostHeap : public wt::WordTest {
protected:
    void SetUp() override { saved_limit_ = word_heap::limit(); }
    void TearDown() override
    {
        word_heap::set_limit(saved_limit_);
        wt::WordTest::TearDown();
    }
    std::int64_t saved_limit_ = 0;
};

TEST_F(HostHeap, VectorsHeldTogetherDoNotOverlap)
{
    const Word sizes[] = {0, 1, 7, 100, 8191, 8192, 3 * page_words};
    std::vector<Word> held;
    for (Word upb : sizes) {
        Word v = alloc(upb);
        ASSERT_NE(v, 0) << upb;
        for (Word i = 0; i <= upb; ++i) word::at(v)[i] = upb;
        held.push_back(v);
    }
    for (std::size_t k = 0; k < held.size(); ++k) {
        for (Word i = 0; i <= sizes[k]; ++i) ASSERT_EQ(word::at(held[k])[i], sizes[k]) << i;
        EXPECT_EQ(release(held[k]), TRUE);
    }
}

TEST_F(HostHeap, AllocvecZeroGivesOneWordOfItsOwn)
{
    Word a = alloc(0), b = alloc(0);
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    EXPECT_NE(a, b);
    word::at(a)[0] = 1;
    word::at(b)[0] = 2;
    EXPECT_EQ(word::at(a)[0], 1);
    EXPECT_EQ(release(a), TRUE);
    EXPECT_EQ(release(b), TRUE);
}

TEST_F(HostHeap, CyclesReuseTheSameMemory)
{
    const Word sizes[] = {0, 5, 27, 300, 5000, 20000, 3 * page_words + 1};
    std::int64_t start = word_heap::words_in_use();
    std::set<Word> seen;
    for (int round = 0; round < 500; ++round) {
        std::vector<Word> held;
        for (Word upb : sizes) held.push_back(alloc(upb));
        for (Word v : held) {
            ASSERT_NE(v, 0);
            seen.insert(v);
        }
        EXPECT_GT(word_heap::words_in_use(), start);
        for (Word v : held) ASSERT_EQ(release(v), TRUE);
        ASSERT_EQ(word_heap::words_in_use(), start);
    }
    EXPECT_EQ(seen.size(), std::size(sizes));
}

// Around 2 KiB, where coroutines of 150 to 249 words take their blocks, the classes lie a
// few lines apart: a 200-word coroutine's 1940 bytes take 1984, not the 2112 of the class
// one line past 2 KiB.
TEST_F(HostHeap, BlocksNearTwoKibibytesTakeTheClassJustAboveThem)
{
    struct BlockCase {
        Word upb;
        std::int64_t block_words;
    };
    const BlockCase cases[] = {{447, 448}, {448, 496}, {484, 496}, {495, 496}, {496, 528}, {527, 528}};
    for (const BlockCase& c : cases) {
        std::int64_t before = word_heap::words_in_use();
        Word v = alloc(c.upb);
        ASSERT_NE(v, 0) << c.upb;
        EXPECT_EQ(word_heap::words_in_use() - before, c.block_words) << c.upb;
        EXPECT_EQ(release(v), TRUE);
    }
}

TEST_F(HostHeap, ReleaseOfWhatWasNotHandedOutIsRefused)
{
    std::int64_t before = word_heap::words_in_use();
    Word v = alloc(10);
    Word big = alloc(2 * page_words);
    std::int64_t in_use = word_heap::words_in_use();
    EXPECT_EQ(release(v + 1), FALSE);  // inside a vector
    EXPECT_EQ(release(big + page_words), FALSE);
    EXPECT_EQ(release("static"_ps), FALSE);  // a section's static data
    EXPECT_EQ(release(0), FALSE);
    EXPECT_EQ(release(-5), FALSE);
    EXPECT_EQ(release(G(slot::currco)), FALSE);  // inside the root stack's block
    EXPECT_EQ(word_heap::words_in_use(), in_use);
    EXPECT_EQ(release(v), TRUE);
    EXPECT_EQ(release(v), FALSE);  // a second release
    EXPECT_EQ(release(big), TRUE);
    EXPECT_EQ(release(big), FALSE);
    EXPECT_EQ(word_heap::words_in_use(), before);
}

TEST_F(HostHeap, FreevecReportsARefusedRelease)
{
    Word v = wt::call(slot::allocvec, 4);
    ASSERT_NE(v, 0);
    EXPECT_EQ(wt::call(slot::freevec, v), TRUE);
    wt::CaptureStdout out;
    wt::SysabortCodes codes;
    EXPECT_EQ(wt::call(slot::freevec, v), 0);
    EXPECT_EQ(out.stop(), "BLIB: co=" + std::to_string(G(slot::currco)) + ": freevec failure, ptr=" +
                              std::to_string(v) + "\r\n\nBad sys 0\n");
    EXPECT_EQ(codes.take(), std::vector<Word>{999});
}

TEST_F(HostHeap, LimitMakesAllocationAnswerZero)
{
    word_heap::set_limit(word_heap::words_in_use());
    EXPECT_EQ(alloc(0), 0);
    EXPECT_EQ(alloc(3 * page_words), 0);
    word_heap::set_limit(word_heap::words_in_use() + 16);
    Word v = alloc(15);
    EXPECT_NE(v, 0);
    EXPECT_EQ(alloc(0), 0);
    EXPECT_EQ(release(v), TRUE);
    EXPECT_NE(v = alloc(0), 0);
    EXPECT_EQ(release(v), TRUE);
}

TEST_F(HostHeap, ImpossibleSizesAnswerZero)
{
    EXPECT_EQ(alloc(-1), 0);
    EXPECT_EQ(alloc(-2147483647 - 1), 0);
    EXPECT_EQ(alloc(2147483647), 0);
}

TEST_F(HostHeap, LargeVectorsCoalesceWhenReleased)
{
    word_heap::set_limit(INT64_MAX);
    Word hole = alloc(6 * page_words - 1);
    ASSERT_NE(hole, 0);
    // Take every other page of the region (nothing is written to them, so nothing is
    // committed): afterwards only the hole can give pages back.
    std::vector<Word> rest;
    for (Word pages = 1 << 15; pages >= 1; pages /= 2)
        for (Word v; (v = alloc(pages * page_words - 1)) != 0;) rest.push_back(v);
    EXPECT_EQ(alloc(page_words - 1), 0);
    EXPECT_EQ(release(hole), TRUE);

    // Two neighbouring runs of three pages, released in either order, merge into six.
    for (bool first_a : {true, false}) {
        Word a = alloc(3 * page_words - 1), b = alloc(3 * page_words - 1);
        EXPECT_EQ(a, hole);
        EXPECT_EQ(b, hole + 3 * page_words);
        EXPECT_EQ(release(first_a ? a : b), TRUE);
        EXPECT_EQ(release(first_a ? b : a), TRUE);
        Word whole = alloc(6 * page_words - 1);
        EXPECT_EQ(whole, hole) << (first_a ? "a first" : "b first");
        EXPECT_EQ(alloc(page_words - 1), 0);
        EXPECT_EQ(release(whole), TRUE);
    }
    for (Word v : rest) ASSERT_EQ(release(v), TRUE);
}

}  // namespace
