// Coroutines: creation, the transfers, deletion, and frames within one coroutine.
#include "host/coroutine_stacks.h"
#include "host/word_heap.h"
#include "word/code_points.h"
#include "word/coroutine_machine.h"
#include "word_test.h"

namespace {

using wt::call;

enum : int { coframe = 0, coparent = 1, colink = 2, cobody = 3, cosize = 4, coresult = 5 };

Word plus_one(Word* P, Word v, Word)
{
    Frame<4> F(P);
    return v + 1;
}

// Hands back 10 * n for the n-th value it is given, waiting between values.
Word counter(Word* P, Word v, Word)
{
    Frame<5> F(P);
    for (F[4] = 1;; ++F[4]) v = F.callg(slot::cowait, 10 * F[4] + v);
}

Word value_of(ProcEntry fn) { return word::procedure_value(fn); }

class Coroutines : public wt::WordTest {
protected:
    void SetUp() override
    {
        chain_before = G(slot::cochain);
        heap_before = word_heap::words_in_use();
        stacks_before = coroutine_stacks::in_use();
    }
    void TearDown() override
    {
        EXPECT_EQ(G(slot::cochain), chain_before);
        EXPECT_EQ(coroutine_stacks::in_use(), stacks_before);
        wt::WordTest::TearDown();
        EXPECT_EQ(word_heap::words_in_use(), heap_before);
    }
    Word chain_before = 0;
    std::int64_t heap_before = 0;
    std::size_t stacks_before = 0;
};

TEST_F(Coroutines, CreationFillsTheControlBlockAndTheMarkers)
{
    Word before = G(slot::cochain);
    Word c = call(slot::createco, value_of(plus_one), 150);
    ASSERT_NE(c, 0);
    const Word* C = word::at(c);
    EXPECT_EQ(G(slot::cochain), c);
    EXPECT_EQ(C[colink], before);
    EXPECT_EQ(C[coparent], 0);
    EXPECT_EQ(C[cobody], value_of(plus_one));
    EXPECT_EQ(C[cosize], 150);
    EXPECT_EQ(C[coresult], c);
    int markers = 0;
    for (int i = 6; i <= 156; ++i) markers += C[i] == static_cast<Word>(0xABCD1234u);
    EXPECT_GT(markers, 140);  // the main loop's first frames use a few words at the bottom
    EXPECT_EQ(C[156], static_cast<Word>(0xABCD1234u));
    EXPECT_EQ(call(slot::deleteco, c), TRUE);
}

TEST_F(Coroutines, TheBodyStartsAfreshOnEveryCall)
{
    Word c = call(slot::createco, value_of(plus_one), 150);
    EXPECT_EQ(call(slot::callco, c, 5), 6);
    EXPECT_EQ(call(slot::callco, c, 10), 11);
    EXPECT_EQ(word::at(c)[coresult], 11);
    EXPECT_EQ(call(slot::deleteco, c), TRUE);
}

TEST_F(Coroutines, ValuesTravelBothWaysThroughCowait)
{
    Word c = call(slot::createco, value_of(counter), 150);
    EXPECT_EQ(call(slot::callco, c, 1), 11);
    EXPECT_EQ(call(slot::callco, c, 2), 22);
    EXPECT_EQ(call(slot::callco, c, 3), 33);
    EXPECT_EQ(word::at(c)[coparent], 0);
    EXPECT_EQ(call(slot::deleteco, c), TRUE);
}

TEST_F(Coroutines, DeleteReportsWhatAWalkOfTheChainWouldFind)
{
    Word c = call(slot::createco, value_of(plus_one), 150);
    Word root = G(slot::currco);
    wt::CaptureStdout out;
    EXPECT_EQ(call(slot::deleteco, c), TRUE);
    EXPECT_EQ(call(slot::deleteco, c), 0);
    EXPECT_EQ(call(slot::deleteco, root), 0);
    EXPECT_EQ(call(slot::deleteco, 12345), 0);
    std::string r = std::to_string(root);
    EXPECT_EQ(out.stop(), "BLIB co=" + r + ": cannot deleteco " + std::to_string(c) + " -- not found\r\n\nBad sys 0\n" +
                              "BLIB co=" + r + ": cannot deleteco " + r + " -- has a parent\r\n\nBad sys 0\n" + "BLIB co=" +
                              r + ": cannot deleteco 12345 -- not found\r\n\nBad sys 0\n");
}

TEST_F(Coroutines, DeletionInAnyOrderKeepsTheChainIntact)
{
    Word c[4];
    for (Word& x : c) x = call(slot::createco, value_of(plus_one), 50);
    Word order[] = {c[1], c[3], c[0], c[2]};
    for (Word x : order) {
        EXPECT_EQ(call(slot::deleteco, x), TRUE);
        int length = 0;
        for (Word w = G(slot::cochain); w != 0 && length < 100; w = word::at(w)[colink]) ++length;
        EXPECT_LT(length, 100);
    }
}

TEST_F(Coroutines, ACreateDeleteLoopDoesNotGrowMemory)
{
    for (int round = 0; round < 3; ++round) {
        std::int64_t words = word_heap::words_in_use();
        for (int i = 0; i < 20000; ++i) {
            Word c = call(slot::createco, value_of(plus_one), 150);
            ASSERT_NE(c, 0);
            ASSERT_EQ(call(slot::callco, c, i), i + 1);
            ASSERT_EQ(call(slot::deleteco, c), TRUE);
        }
        EXPECT_EQ(word_heap::words_in_use(), words);
    }
}

TEST_F(Coroutines, CreationFailsCleanlyWithoutMemory)
{
    std::int64_t limit = word_heap::limit();
    word_heap::set_limit(word_heap::words_in_use() + 10);
    EXPECT_EQ(call(slot::createco, value_of(plus_one), 150), 0);
    word_heap::set_limit(limit);
}

}  // namespace
