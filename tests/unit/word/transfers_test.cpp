// SPDX-License-Identifier: MIT
// The inline transfers of word/transfers.h: what they leave behind is what a call of the
// slots would leave, and a program that replaces a slot sees every transfer.
#include "word/transfers.h"
#include "word_test.h"

namespace {

enum : int { coframe = 0, coparent = 1 };

// Whether the bodies below transfer inline or through the slots.
bool through_inline = false;

template <int Size>
Word do_callco(const Frame<Size>& F, Word co, Word value)
{
    return through_inline ? transfer::callco(F, co, value) : F.callg(slot::callco, co, value);
}

template <int Size>
Word do_cowait(const Frame<Size>& F, Word value)
{
    return through_inline ? transfer::cowait(F, value) : F.callg(slot::cowait, value);
}

template <int Size>
Word do_resumeco(const Frame<Size>& F, Word co, Word value)
{
    return through_inline ? transfer::resumeco(F, co, value) : F.callg(slot::resumeco, co, value);
}

// Hands back 10 * n + v for the n-th value v it is given, waiting between values.
Word counter(Word* P, Word v, Word)
{
    Frame<5> F(P);
    for (F[4] = 1;; ++F[4]) v = do_cowait(F, 10 * F[4] + v);
}

// Resumes the reaper (whose body is deleteco) with itself.
Word retire_self(Word* P, Word reaper, Word)
{
    Frame<4> F(P);
    return do_resumeco(F, reaper, G(slot::currco));
}

// Calls its own parent, which is active: reported, and the transfer goes ahead.
Word call_active_parent(Word* P, Word parent, Word)
{
    Frame<4> F(P);
    return do_callco(F, parent, 7);
}

Word value_of(ProcEntry fn) { return word::procedure_value(fn); }

// Everything one round of transfers leaves to be seen, in one mode.
struct Seen {
    std::vector<Word> words;
    std::string out;
    bool operator==(const Seen&) const = default;
};

Seen run_transfers()
{
    Frame<8> F(wt::frame());
    Word root = G(slot::currco);
    Word* R = word::at(root);
    Seen s;
    wt::CaptureStdout out;

    // Calls and waits: the answers, and the frames each side resumes at.
    Word c = F.callg(slot::createco, value_of(counter), 150);
    for (Word v : {1, 2, 3}) {
        R[coframe] = 0;
        s.words.push_back(do_callco(F, c, v));
        s.words.push_back(R[coframe] - F.reference());  // the root resumed at F
        s.words.push_back(word::at(c)[coframe] - c);    // c waits in counter's frame, word 6
        s.words.push_back(word::at(c)[coparent]);
    }
    // A retirement through a reaper: the reaper's TRUE comes back here.
    Word reaper = F.callg(slot::createco, G(slot::deleteco), 150);
    Word d = F.callg(slot::createco, value_of(retire_self), 150);
    s.words.push_back(do_callco(F, d, reaper));
    s.words.push_back(word::at(reaper)[coparent]);
    s.words.push_back(coroutine_exists(d));
    // The rare paths: the root has no parent to wait for, and a call of an active
    // coroutine is reported before it goes ahead.
    s.words.push_back(do_cowait(F, 5));
    Word e = F.callg(slot::createco, value_of(call_active_parent), 150);
    s.words.push_back(do_callco(F, e, root));
    R[coparent] = -1;
    word::at(e)[coparent] = 0;
    s.words.push_back(G(slot::currco) == root);

    for (Word co : {c, reaper, e}) s.words.push_back(F.callg(slot::deleteco, co));
    s.out = out.stop();
    return s;
}

TEST(Transfers, InlineTransfersLeaveWhatTheSlotsWould)
{
    through_inline = false;
    Seen slots = run_transfers();
    through_inline = true;
    Seen inlined = run_transfers();
    through_inline = false;
    const std::vector<Word> expected = {11, 0, 6, 0, 22, 0, 6, 0, 33, 0, 6, 0, TRUE, 0, 0, 0, 7, 1, TRUE, TRUE, TRUE};
    EXPECT_EQ(slots.words, expected);
    EXPECT_EQ(inlined.words, slots.words);
    EXPECT_EQ(inlined.out, slots.out);
    EXPECT_NE(slots.out.find("cowait has no parent to return to"), std::string::npos) << slots.out;
    EXPECT_NE(slots.out.find("\nBad sys 0\n"), std::string::npos) << slots.out;
}

// What a coroutine that resumed itself saw once the transfer came back: the answer and
// its own parent.
Word self_seen[2];

Word resume_self(Word* P, Word v, Word)
{
    Frame<4> F(P);
    self_seen[0] = do_resumeco(F, G(slot::currco), v + 1);
    self_seen[1] = word::at(G(slot::currco))[coparent];
    return self_seen[0] * 10;
}

// The resumer's parent is cleared before the target's is looked at, so a coroutine that
// resumes itself reports nothing, keeps its parent and goes on with the value it passed;
// the root as well as a created coroutine, through the slot and inline.
TEST(Transfers, ACoroutineThatResumesItselfGoesOnWithItsParentAndNoReport)
{
    for (bool inline_mode : {false, true}) {
        through_inline = inline_mode;
        Frame<8> F(wt::frame());
        Word root = G(slot::currco);
        wt::CaptureStdout out;
        EXPECT_EQ(do_resumeco(F, root, 7), 7) << inline_mode;
        EXPECT_EQ(word::at(root)[coparent], -1) << inline_mode;
        EXPECT_EQ(G(slot::currco), root) << inline_mode;

        Word c = F.callg(slot::createco, value_of(resume_self), 150);
        self_seen[0] = self_seen[1] = 0;
        EXPECT_EQ(do_callco(F, c, 4), 50) << inline_mode;
        EXPECT_EQ(self_seen[0], 5) << inline_mode;
        EXPECT_EQ(self_seen[1], root) << inline_mode;
        EXPECT_EQ(word::at(c)[coparent], 0) << inline_mode;
        EXPECT_EQ(G(slot::currco), root) << inline_mode;
        EXPECT_EQ(F.callg(slot::deleteco, c), TRUE) << inline_mode;
        EXPECT_EQ(out.stop(), "") << inline_mode;
        word::at(root)[coparent] = -1;
    }
    through_inline = false;
}

// Replacements that count and hand on to the library's procedures, as a program's own
// would.
int callco_calls = 0, cowait_calls = 0, resumeco_calls = 0;

Word counting_callco(Word* P, Word co, Word value)
{
    ++callco_calls;
    return blib_callco(P, co, value);
}

Word counting_cowait(Word* P, Word value, Word)
{
    ++cowait_calls;
    return blib_cowait(P, value, 0);
}

Word counting_resumeco(Word* P, Word co, Word value)
{
    ++resumeco_calls;
    return blib_resumeco(P, co, value);
}

TEST(Transfers, ASlotReplacedByAProgramSeesEveryTransfer)
{
    const int slots[] = {slot::callco, slot::cowait, slot::resumeco};
    const ProcEntry counting[] = {counting_callco, counting_cowait, counting_resumeco};
    Word saved[3];
    for (int i = 0; i < 3; ++i) {
        saved[i] = G(slots[i]);
        G(slots[i]) = value_of(counting[i]);
    }
    through_inline = true;
    Seen seen = run_transfers();
    through_inline = false;
    for (int i = 0; i < 3; ++i) G(slots[i]) = saved[i];

    EXPECT_EQ(seen.words[0], 11);
    // Each createco's first wait (4), the counter's three waits, the reaper's wait once its
    // body has returned and the root's refused one; the three calls of the counter, the
    // call of the retiring coroutine, that of the caller of its parent and its own call of
    // the root; the retirement.
    EXPECT_EQ(cowait_calls, 4 + 3 + 1 + 1);
    EXPECT_EQ(callco_calls, 3 + 1 + 1 + 1);
    EXPECT_EQ(resumeco_calls, 1);
}

}  // namespace
