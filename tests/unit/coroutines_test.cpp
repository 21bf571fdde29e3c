// SPDX-License-Identifier: MIT
// Coroutines: creation, the transfers, deletion, and frames within one coroutine.
#include <cfenv>
#include <iterator>
#include <set>

#include "glue/coroutine_stacks.h"
#include "host/word_heap.h"
#include "word/code_points.h"
#include "word/internal/coroutine_machine.h"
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

// The main loop's cowait frame is words 9 to 12 of the stack vector, so a coroutine of
// size 6 (upper bound 12) holds it exactly, its argument in the vector's last word.
TEST_F(Coroutines, TheSmallestCoroutineRunsInItsWholeStack)
{
    Word c = call(slot::createco, value_of(plus_one), 6);
    ASSERT_NE(c, 0);
    EXPECT_EQ(call(slot::callco, c, 5), 6);
    EXPECT_EQ(call(slot::callco, c, 10), 11);
    EXPECT_EQ(word::at(c)[12], 11);
    EXPECT_EQ(call(slot::deleteco, c), TRUE);
}

// A coroutine whose stack cannot hold its main loop's first wait, or whose stack vector's
// upper bound would be no word, is refused like one the heap refuses: 0, nothing written,
// nothing taken, and the spawners pass the 0 on without calling anything.
Word body_runs = 0;

Word count_runs(Word* P, Word v, Word)
{
    Frame<4> F(P);
    ++body_runs;
    return v;
}

TEST_F(Coroutines, SizesTooSmallForTheMainLoopOrBeyondAWordAreRefused)
{
    // The last two: an upper bound of exactly the largest word, and a block (with its 1 MiB
    // machine stack and header) just past it.
    const Word sizes[] = {5, 1, 0, -1, -2147483647 - 1, 2147483647, 2147483647 - 6, 2147483647 - 262150};
    for (Word size : sizes) {
        Word head = G(slot::cochain);
        std::int64_t words = word_heap::words_in_use();
        G(slot::result2) = 77;
        body_runs = 0;
        wt::CaptureStdout out;
        EXPECT_EQ(call(slot::createco, value_of(count_runs), size), 0) << size;
        EXPECT_EQ(call(slot::spawnco, value_of(count_runs), 1, size), 0) << size;
        EXPECT_EQ(call(slot::spawncoargs, value_of(count_runs), size, 1, 2), 0) << size;
        EXPECT_EQ(out.stop(), "") << size;
        EXPECT_EQ(body_runs, 0) << size;
        EXPECT_EQ(G(slot::result2), 77) << size;
        EXPECT_EQ(G(slot::cochain), head) << size;
        EXPECT_EQ(word_heap::words_in_use(), words) << size;
    }
}

// A switch reads and writes the leaving and the target coroutine's record and the words
// beside their control blocks' first two: together they must lie in two cache lines,
// whatever the size of the stack, the root's too.
TEST_F(Coroutines, ASwitchTouchesTwoCacheLinesOfEachCoroutine)
{
    auto line = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p) / 64; };
    auto expect_two_lines = [&](Word co) {
        const CoroutineMachine* m = machine_header(co);
        const Word* C = word::at(co);
        const void* touched[] = {&m->saved_registers[0], std::end(m->saved_registers) - 1, &m->saved_sp,
                                 &m->word_limit, &m->stack_low, &C[coframe], &C[coparent]};
        std::set<std::uintptr_t> lines;
        for (const void* p : touched) lines.insert(line(p));
        EXPECT_EQ(lines.size(), 2u) << co;
    };
    expect_two_lines(G(slot::currco));
    for (Word size : {6, 150, 1000, 5000, 30000}) {
        Word c = call(slot::createco, value_of(plus_one), size);
        ASSERT_NE(c, 0);
        expect_two_lines(c);
        EXPECT_EQ(call(slot::callco, c, size), size + 1);
        EXPECT_EQ(call(slot::deleteco, c), TRUE);
    }
}

// Rounds upward from its first value on and hands back, at every value, the rounding mode
// it runs with.
Word rounds_upward(Word* P, Word, Word)
{
    Frame<4> F(P);
    std::fesetround(FE_UPWARD);
    for (;;) F.callg(slot::cowait, std::fegetround());
}

TEST_F(Coroutines, TheFloatingPointControlIsEachCoroutinesOwn)
{
#if !defined(__aarch64__)
    GTEST_SKIP() << "on x86 the floating-point control words are the thread's, shared by every coroutine";
#endif
    ASSERT_EQ(std::fegetround(), FE_TONEAREST);
    Word c = call(slot::createco, value_of(rounds_upward), 150);
    EXPECT_EQ(call(slot::callco, c, 0), FE_UPWARD);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    EXPECT_EQ(call(slot::callco, c, 0), FE_UPWARD);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    std::fesetround(FE_TONEAREST);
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
    wt::SysabortCodes codes;
    EXPECT_EQ(call(slot::deleteco, c), TRUE);
    EXPECT_EQ(call(slot::deleteco, c), 0);
    EXPECT_EQ(call(slot::deleteco, root), 0);
    EXPECT_EQ(call(slot::deleteco, 12345), 0);
    std::string r = std::to_string(root);
    EXPECT_EQ(out.stop(), "BLIB co=" + r + ": cannot deleteco " + std::to_string(c) + " -- not found\r\n\nBad sys 0\n" +
                              "BLIB co=" + r + ": cannot deleteco " + r + " -- has a parent\r\n\nBad sys 0\n" + "BLIB co=" +
                              r + ": cannot deleteco 12345 -- not found\r\n\nBad sys 0\n");
    EXPECT_EQ(codes.take(), (std::vector<Word>{112, 112, 112}));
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

// Resumes the reaper (whose body is deleteco) with itself: the coroutine is deleted and
// the reaper's result goes to the deleted coroutine's former parent.
Word retire_self(Word* P, Word reaper, Word)
{
    Frame<4> F(P);
    return F.callg(slot::resumeco, reaper, G(slot::currco));
}

TEST_F(Coroutines, ACoroutineRetiresThroughAReaper)
{
    Word reaper = call(slot::createco, G(slot::deleteco), 150);
    Word c = call(slot::createco, value_of(retire_self), 150);
    EXPECT_EQ(call(slot::callco, c, reaper), TRUE);
    EXPECT_EQ(word::at(reaper)[coparent], 0);
    EXPECT_FALSE(coroutine_exists(c));
    EXPECT_EQ(call(slot::deleteco, reaper), TRUE);
}

Word first_two_arguments(Word* P, Word args, Word)
{
    Frame<4> F(P);
    return 100 * word::at(args)[0] + word::at(args)[1];
}

TEST_F(Coroutines, SpawnHandsTheBodyItsValueOrItsArguments)
{
    Word a = call(slot::spawnco, value_of(plus_one), 41, 100);
    EXPECT_EQ(word::at(a)[coresult], 42);
    Word b = call(slot::spawncoargs, value_of(first_two_arguments), 100, 7, 8);
    EXPECT_EQ(word::at(b)[coresult], 708);
    EXPECT_EQ(call(slot::deleteco, a), TRUE);
    EXPECT_EQ(call(slot::deleteco, b), TRUE);
}

// Calls its own parent, which is active: reported, and the transfer goes ahead all the same.
Word call_active_parent(Word* P, Word parent, Word)
{
    Frame<4> F(P);
    return F.callg(slot::callco, parent, 7);
}

TEST_F(Coroutines, TheRootCannotWaitAndAnActiveCoroutineCannotBeCalledSilently)
{
    Word root = G(slot::currco);
    wt::CaptureStdout out;
    wt::SysabortCodes codes;
    EXPECT_EQ(call(slot::cowait, 5), 0);
    EXPECT_EQ(G(slot::currco), root);
    EXPECT_EQ(out.stop(), "BLIB co=" + std::to_string(root) + ": cowait has no parent to return to\r\n\nBad sys 0\n");
    EXPECT_EQ(codes.take(), std::vector<Word>{999});

    Word c = call(slot::createco, value_of(call_active_parent), 150);
    wt::CaptureStdout report;
    // The root is active (its parent word is -1): the callco reports 110 and goes ahead,
    // so control comes straight back here with 7, leaving c inside its body.
    EXPECT_EQ(call(slot::callco, c, root), 7);
    EXPECT_EQ(report.stop(), "\nBad sys 0\n");
    EXPECT_EQ(codes.take(), std::vector<Word>{110});
    word::at(root)[coparent] = -1;
    word::at(c)[coparent] = 0;
    EXPECT_EQ(call(slot::deleteco, c), TRUE);
}

// A chain of coroutines each calling the next (outermost first), and what the innermost
// saw of their parents while the chain was nested.
constexpr int chain_length = 4;
Word chain[chain_length];
Word parents_seen[chain_length];

// Calls the next coroutine of the chain with its value plus 1 and hands back 10 times the
// answer plus its own place; the last waits with 10 times its value instead.
Word relay(Word* P, Word v, Word)
{
    Frame<5> F(P);
    int k = 0;
    while (chain[k] != G(slot::currco)) ++k;
    if (k + 1 < chain_length) return F.callg(slot::callco, chain[k + 1], v + 1) * 10 + k;
    for (int i = 0; i < chain_length; ++i) parents_seen[i] = word::at(chain[i])[coparent];
    F[4] = F.callg(slot::cowait, v * 10);
    return F[4] * 10 + k;
}

TEST_F(Coroutines, NestedCallsEachReturnToTheirOwnCaller)
{
    Word root = G(slot::currco);
    for (Word& c : chain) c = call(slot::createco, value_of(relay), 1000);
    // 1 travels in as 2, 3, 4; the innermost waits with 40, and each caller adds its digit.
    EXPECT_EQ(call(slot::callco, chain[0], 1), 40210);
    const Word parents[chain_length] = {root, chain[0], chain[1], chain[2]};
    for (int i = 0; i < chain_length; ++i) {
        EXPECT_EQ(parents_seen[i], parents[i]) << i;
        EXPECT_EQ(word::at(chain[i])[coparent], 0) << i;
    }
    EXPECT_EQ(G(slot::currco), root);
    // The innermost is still inside its cowait; a call from the root continues it there and
    // its answer comes to the root, its new parent.
    EXPECT_EQ(call(slot::callco, chain[3], 7), 73);
    for (Word c : chain) EXPECT_EQ(call(slot::deleteco, c), TRUE);
}

// What a coroutine saw after a transfer came back to it: the answer, its own parent, the
// other coroutine's parent, and the running coroutine.
Word seen[4];
Word root_coroutine;

// Resumes the coroutine that called it, which therefore still has a parent.
Word resume_the_caller(Word* P, Word caller, Word)
{
    Frame<4> F(P);
    return F.callg(slot::resumeco, caller, 5);
}

Word call_and_look(Word* P, Word other, Word)
{
    Frame<5> F(P);
    Word me = G(slot::currco);
    seen[0] = F.callg(slot::callco, other, me);
    seen[1] = word::at(me)[coparent];
    seen[2] = word::at(other)[coparent];
    seen[3] = G(slot::currco);
    // Its parent word now names itself: give it back the root, so that its return goes there.
    word::at(me)[coparent] = root_coroutine;
    return seen[0] + 100;
}

TEST_F(Coroutines, ResumingACoroutineThatHasAParentIsReportedAndGoesAhead)
{
    root_coroutine = G(slot::currco);
    Word a = call(slot::createco, value_of(call_and_look), 1000);
    Word b = call(slot::createco, value_of(resume_the_caller), 1000);
    wt::CaptureStdout out;
    wt::SysabortCodes codes;
    EXPECT_EQ(call(slot::callco, a, b), 105);
    EXPECT_EQ(out.stop(), "\nBad sys 0\n");
    EXPECT_EQ(codes.take(), std::vector<Word>{111});
    // a, waiting in callco, received 5 from b's resumeco and took b's parent, itself; b
    // gave its place away and waits inside resumeco without a parent.
    EXPECT_EQ(seen[0], 5);
    EXPECT_EQ(seen[1], a);
    EXPECT_EQ(seen[2], 0);
    EXPECT_EQ(seen[3], a);
    EXPECT_EQ(word::at(a)[coparent], 0);
    EXPECT_EQ(call(slot::deleteco, b), TRUE);
    EXPECT_EQ(call(slot::deleteco, a), TRUE);
}

Word delete_the_caller(Word* P, Word caller, Word)
{
    Frame<4> F(P);
    return F.callg(slot::deleteco, caller);
}

TEST_F(Coroutines, ACoroutineWaitingInCallcoCannotBeDeleted)
{
    root_coroutine = G(slot::currco);
    Word a = call(slot::createco, value_of(call_and_look), 1000);
    Word b = call(slot::createco, value_of(delete_the_caller), 1000);
    wt::CaptureStdout out;
    wt::SysabortCodes codes;
    EXPECT_EQ(call(slot::callco, a, b), 100);
    EXPECT_EQ(out.stop(), "BLIB co=" + std::to_string(b) + ": cannot deleteco " + std::to_string(a) +
                              " -- has a parent\r\n\nBad sys 0\n");
    EXPECT_EQ(codes.take(), std::vector<Word>{112});
    // a was left as it was: still in the chain, its parent the root while it waited.
    EXPECT_EQ(seen[0], 0);
    EXPECT_EQ(seen[1], root_coroutine);
    EXPECT_EQ(seen[2], 0);
    EXPECT_EQ(seen[3], a);
    EXPECT_TRUE(coroutine_exists(a));
    EXPECT_EQ(call(slot::deleteco, b), TRUE);
    EXPECT_EQ(call(slot::deleteco, a), TRUE);
}

enum JumpMode : Word { good_jump, wrong_level, wrong_label };

Word jump_from_below(Word* P, Word level, Word label)
{
    Frame<5> F(P);
    F.callg(slot::framejump, level, label);
    return -1;  // reached only when the jump is refused
}

// A procedure with a code point that a procedure it calls jumps back to.
Word jump_target(Word* P, Word mode, Word)
{
    Frame<5 + code_point_words> F(P);
    if (set_code_point(F, 5)) return 1000;
    Word level = F.callg(slot::framelevel);  // this procedure's own frame
    if (mode == wrong_level) level += 1;
    Word label = mode == wrong_label ? F.address(4) : F.address(5);
    return F.call(jump_from_below, level, label);
}

TEST_F(Coroutines, FramejumpContinuesAtALiveCodePointAndRefusesAnythingElse)
{
    EXPECT_EQ(wt::call_value(value_of(jump_target), good_jump), 1000);
    wt::CaptureStdout out;
    EXPECT_EQ(wt::call_value(value_of(jump_target), wrong_level), -1);
    EXPECT_EQ(wt::call_value(value_of(jump_target), wrong_label), -1);
    std::string text = out.stop();
    std::size_t first = text.find("refused -- not a live code point\r\n\nBad sys 0\n");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find("refused -- not a live code point", first + 1), std::string::npos) << text;
}

// The level and label of a code point in a created coroutine, for the root to try.
Word saved_level, saved_label;

// Waits; called again, it hands the value it was given to its caller's frame and jumps
// back to its caller's code point.
Word wait_then_jump(Word* P, Word level, Word label)
{
    Frame<5> F(P);
    Word v = F.callg(slot::cowait, 0);
    word::at(level)[4] = v;
    F.callg(slot::framejump, level, label);
    return -1;  // reached only when the jump is refused
}

// Its frame indices are named by an enumeration, as the programs name theirs.
Word body_with_code_point(Word* P, Word v, Word)
{
    enum { given = 4, point = 5 };
    Frame<point + code_point_words> F(P);
    F[given] = v;
    if (set_code_point(F, point)) return 1000 + F[given];
    saved_level = F.callg(slot::framelevel);
    saved_label = F.address(point);
    return F.call(wait_then_jump, saved_level, saved_label);
}

TEST_F(Coroutines, FramejumpInACoroutineHoldsAcrossASuspendAndResume)
{
    Word c = call(slot::createco, value_of(body_with_code_point), 1000);
    Word other = call(slot::createco, value_of(counter), 1000);
    EXPECT_EQ(call(slot::callco, c, 7), 0);
    // Other transfers in between, and a jump to c's code point from the root, refused.
    EXPECT_EQ(call(slot::callco, other, 1), 11);
    wt::CaptureStdout out;
    wt::SysabortCodes codes;
    EXPECT_EQ(call(slot::framejump, saved_level, saved_label), 0);
    EXPECT_EQ(out.stop(), "BLIB co=" + std::to_string(G(slot::currco)) + ": framejump to level " +
                              std::to_string(saved_level) + " label " + std::to_string(saved_label) +
                              " refused -- not a live code point\r\n\nBad sys 0\n");
    EXPECT_EQ(codes.take(), std::vector<Word>{999});
    EXPECT_EQ(call(slot::callco, c, 9), 1009);
    EXPECT_EQ(word::at(c)[coparent], 0);
    // Its body starts afresh on the next call and waits again.
    EXPECT_EQ(call(slot::callco, c, 3), 0);
    EXPECT_EQ(call(slot::callco, c, 4), 1004);
    EXPECT_EQ(call(slot::deleteco, other), TRUE);
    EXPECT_EQ(call(slot::deleteco, c), TRUE);
}

}  // namespace
