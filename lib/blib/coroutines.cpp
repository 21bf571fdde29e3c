// SPDX-License-Identifier: MIT
// Coroutines: creation, deletion and the transfers between them.
//
// A coroutine is the word address of its control block, word 0 of its stack vector:
// coframe, coparent, colink, cobody, cosize, coresult. The chain of all coroutines runs
// through colink, newest first; a back link on the machine-level side makes deleteco O(1)
// while it answers exactly as a walk of the chain would.
#include <cstdint>
#include <cstring>
#include <limits>

#include "blib_tables.h"
#include "word/code_points.h"
#include "word/internal/coroutine_machine.h"
#include "word/library_reports.h"
#include "word/packed.h"
#include "word/slots.h"
#include "word/transfers.h"

namespace {

using namespace control_block;
constexpr Word stack_marker = static_cast<Word>(0xABCD1234u);

inline Word* co_words(Word co) { return word::at(co); }

// n words from p on hold value, sixteen bytes a store: a plain loop stored them one word at a
// time, most of what creating a coroutine cost.
void fill_words(Word* p, Word n, Word value)
{
    const Word four[4] = {value, value, value, value};
    Word i = 0;
    for (; n - i >= 4; i += 4) std::memcpy(p + i, four, sizeof four);
    for (; i < n; ++i) p[i] = value;
}
inline Word running() { return G(slot::currco); }

// The main loop runs with the control block as its frame and works out, each time round,
// coresult := body(cowait(coresult)). The body's frame starts at word 6 (costack); the wait
// is the argument of that call, and a call made for an argument has its frame where the
// argument goes, as any nested call does: at word 9, the body's first argument.
constexpr int wait_frame = costack + frame_word::first_argument;
// The stack vector, size + 7 words, must hold the wait's frame (header and value, words 9
// to 12), or the main loop could not run at all.
constexpr Word smallest_size = wait_frame + frame_word::first_argument + 1 - (costack + 1);
// Larger ones would not leave the upper bound size + 6 a word.
constexpr Word largest_size = std::numeric_limits<Word>::max() - costack;

Word spawnco(Word* P, Word body, Word value);
Word spawncoargs(Word* P, Word body, Word size);

// The procedure that asked for a coroutine: createco's caller, or the caller of spawnco or
// spawncoargs.
Word creator(const Frame<5>& F)
{
    using namespace frame_word;
    const Word* frame = co_words(F[caller]);
    if (frame[entry] == word::procedure_value(spawnco) || frame[entry] == word::procedure_value(spawncoargs))
        frame = co_words(frame[caller]);
    return frame[entry];
}

Word createco(Word* P, Word body, Word size)
{
    Frame<5> F(P);
    if (size < smallest_size || size > largest_size) return 0;
    Word c = costack_take(size + costack);
    if (c == 0) return 0;
    machine_header(c)->creator = creator(F);
    Word* C = co_words(c);
    fill_words(C + costack, size + 1, stack_marker);
    C[coframe] = c;
    C[coparent] = running();
    C[colink] = G(slot::cochain);
    C[cobody] = body;
    C[cosize] = size;
    C[coresult] = c;
    if (C[colink] != 0) machine_header(C[colink])->back = c;
    G(slot::cochain) = c;
    // The new coroutine enters its main loop, whose first cowait hands c back here.
    return changeco(P, 0, c);
}

// The report of a transfer to a coroutine that already has a parent, kept apart so that
// the common path saves no registers; the transfer then goes ahead all the same.
[[gnu::noinline]] Word transfer_after_report(Word* P, Word co, Word value, Word parent, Word code)
{
    Frame<5> F(P);
    F.callg(slot::sysabort, code);
    co_words(co)[coparent] = parent;
    return changeco(P, value, co);
}

// The root (parent -1) and a coroutine that is not active have nobody to return to: a
// jump there would continue nowhere, so cowait reports and returns 0 instead.
[[gnu::noinline]] Word cowait_without_parent(Word* P)
{
    Frame<4> F(P);
    F.callg(slot::conwritefmt, "BLIB co=%n: cowait has no parent to return to\n"_ps, running());
    F.callg(slot::sysabort, abort_code::misuse);
    return 0;
}

}  // namespace

// Every transfer ends in a jump to the switch, so that no return crosses a switch. The
// coroutine resumes at the frame of whoever called the transfer (word 0 of this frame).
extern "C" Word blib_callco(Word* P, Word co, Word value)
{
    TailFrame<5> F(P);
    Word* C = co_words(co);
    if (C[coparent] != 0) [[unlikely]]
        return transfer_after_report(P, co, value, running(), abort_code::callco_of_a_child);
    return transfer::steps::callco(F[0], co, value, C);
}

extern "C" Word blib_cowait(Word* P, Word value, Word)
{
    TailFrame<4> F(P);
    Word* me = co_words(running());
    Word parent = me[coparent];
    if (parent <= 0) [[unlikely]]
        return cowait_without_parent(P);
    return transfer::steps::cowait(F[0], value, me, parent);
}

extern "C" Word blib_resumeco(Word* P, Word co, Word value)
{
    TailFrame<5> F(P);
    Word* me = co_words(running());
    Word* C = co_words(co);
    if (transfer::steps::resumed_has_parent(me, C)) [[unlikely]] {
        Word parent = me[coparent];
        me[coparent] = 0;
        return transfer_after_report(P, co, value, parent, abort_code::resumeco_of_a_child);
    }
    return transfer::steps::resumeco(F[0], co, value, me, C);
}

extern "C" {
const Word blib_callco_value = word::procedure_value(blib_callco);
const Word blib_cowait_value = word::procedure_value(blib_cowait);
const Word blib_resumeco_value = word::procedure_value(blib_resumeco);
}

namespace {

Word deleteco(Word* P, Word co, Word)
{
    Frame<4> F(P);
    if (!coroutine_exists(co)) {
        F.callg(slot::conwritefmt, "BLIB co=%n: cannot deleteco %n -- not found\n"_ps, running(), co);
        F.callg(slot::sysabort, abort_code::deleteco_refused);
        return 0;
    }
    Word* C = co_words(co);
    if (C[coparent] != 0) {
        F.callg(slot::conwritefmt, "BLIB co=%n: cannot deleteco %n -- has a parent\n"_ps, running(), co);
        F.callg(slot::sysabort, abort_code::deleteco_refused);
        return 0;
    }
    Word before = machine_header(co)->back, after = C[colink];
    if (before == 0)
        G(slot::cochain) = after;
    else
        co_words(before)[colink] = after;
    if (after != 0) machine_header(after)->back = before;
    costack_give(co);
    return TRUE;
}

Word spawnco(Word* P, Word body, Word value)
{
    Frame<6> F(P);
    Word c = F.callg(slot::createco, body, F[5]);
    if (c != 0) F.callg(slot::callco, c, value);
    return c;
}

// spawncoargs(body, size, a, b, ...): the body receives the word address of a, so it can
// read its further arguments as a vector.
Word spawncoargs(Word* P, Word body, Word size)
{
    Frame<30> F(P);
    Word c = F.callg(slot::createco, body, size);
    if (c != 0) F.callg(slot::callco, c, F.address(5));
    return c;
}

Word framelevel(Word* P, Word, Word)
{
    Frame<3> F(P);
    return F[0];
}

// True if frame reference level is an active frame of the running coroutine, the frame
// F's chain of callers passes through.
bool is_active_frame(const Frame<5>& F, Word level)
{
    Word bottom = running();
    for (Word f = F[0]; f > bottom && f < F.reference(); f = co_words(f)[frame_word::caller])
        if (f == level) return true;
    return false;
}

Word framejump(Word* P, Word level, Word label)
{
    Frame<5> F(P);
    Word* record = co_words(label);
    bool in_stack = label > running() && label + code_point_words <= word::address_of(rt_word_limit);
    if (!in_stack || record[code_point::magic] != code_point_magic || record[code_point::coroutine] != running() ||
        record[code_point::frame] != level || !is_active_frame(F, level)) {
        F.callg(slot::conwritefmt, "BLIB co=%n: framejump to level %n label %n refused -- not a live code point\n"_ps,
                running(), level, label);
        F.callg(slot::sysabort, abort_code::misuse);
        return 0;
    }
    code_point_jump(record + code_point::context);
}

const SlotBinding procedures[] = {
    {slot::framelevel, framelevel}, {slot::framejump, framejump}, {slot::createco, createco},
    {slot::deleteco, deleteco},     {slot::callco, blib_callco},     {slot::cowait, blib_cowait},
    {slot::resumeco, blib_resumeco}, {slot::spawncoargs, spawncoargs}, {slot::spawnco, spawnco},
};

}  // namespace

// The main loop of every created coroutine, with its control block as frame: each call
// starts the body afresh with the value passed, and the body's result goes back to
// whoever called or resumed the coroutine.
extern "C" [[noreturn]] void coroutine_main_loop(Word* C)
{
    for (;;) {
        Word v = word::call_value(C, C + wait_frame, G(slot::cowait), C[coresult]);
        C[coresult] = word::call_value(C, C + costack, C[cobody], v);
    }
}

const SlotTable blib::coroutines_table = procedures;
