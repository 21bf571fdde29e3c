// SPDX-License-Identifier: MIT
// The transfers between coroutines, taken inline by hot word-level code.
//
// transfer::callco(F, co, value), transfer::cowait(F, value) and transfer::resumeco(F, co,
// value) do what a call of the slots callco, cowait and resumeco from frame F does. While a
// slot still holds the coroutine library's own procedure they take its steps here and switch
// with transferco, which saves the call's frame, the slot load and the indirect jump, and
// the conversions changeco makes through the global vector; once a program has replaced
// the slot, and on the library's rare paths (a report, a coroutine without a parent), they
// call through the slot, so a replacement sees every call as before. The switch records F
// as the frame the coroutine resumes at, as the library's procedure called from F would.
//
// They touch no frame words: called last in a tail-only procedure (TailFrame), the switch
// is a tail call as well, and the frame checks of its caller cover it.
#pragma once

#include "word/call.h"
#include "word/internal/coroutine_machine.h"
#include "word/slot_holds_own.h"
#include "word/slots.h"

extern "C" {
// The coroutine library's own transfer procedures, which it stores into the slots callco,
// cowait and resumeco, and their procedure values, worked out once.
Word blib_callco(Word* P, Word co, Word value);
Word blib_cowait(Word* P, Word value, Word);
Word blib_resumeco(Word* P, Word co, Word value);
extern const Word blib_callco_value, blib_cowait_value, blib_resumeco_value;
}

namespace transfer {

using control_block::coparent;

// The library's steps of each transfer where there is nothing to report, ending in the
// switch; frame is the frame reference the leaving coroutine resumes at. The library's
// procedures and the inline transfers below share them.
namespace steps {

// co (control block to) has no parent.
[[gnu::always_inline]] inline Word callco(Word frame, Word co, Word value, Word* to)
{
    Word me = G(slot::currco);
    to[coparent] = me;
    return transferco(frame, value, co, word::at(me), to, rt_globals);
}

// The running coroutine (control block me) has parent > 0.
[[gnu::always_inline]] inline Word cowait(Word frame, Word value, Word* me, Word parent)
{
    me[coparent] = 0;
    return transferco(frame, value, parent, me, word::at(parent), rt_globals);
}

// True if resumeco must report: co (control block to) still has a parent once the running
// coroutine's (me's) is cleared, which is done first, so a coroutine that resumes itself
// has none.
[[gnu::always_inline]] inline bool resumed_has_parent(const Word* me, const Word* to)
{
    return to[coparent] != 0 && to != me;
}

// co (control block to) has no parent once me's is cleared; it takes me's.
[[gnu::always_inline]] inline Word resumeco(Word frame, Word co, Word value, Word* me, Word* to)
{
    Word parent = me[coparent];
    me[coparent] = 0;
    to[coparent] = parent;
    return transferco(frame, value, co, me, to, rt_globals);
}

}  // namespace steps

// The call through slot n, out of line, so that the inline paths need no stack frame of
// their own for its rare faults; a tail call, as the transfer is.
template <int Size, typename... A>
[[gnu::noinline, gnu::cold]] Word through_slot(Word* P, int n, A... args)
{
    return TailFrame<Size>(P).callg(n, args...);
}

template <int Size, Checks C>
[[gnu::always_inline]] inline Word callco(const Frame<Size, C>& F, Word co, Word value)
{
    if (slot_holds_own(slot::callco, blib_callco_value)) [[likely]] {
        Word* to = word::at(co);
        if (to[coparent] == 0) [[likely]]
            return steps::callco(F.reference(), co, value, to);
    }
    return through_slot<Size>(F.P, slot::callco, co, value);
}

template <int Size, Checks C>
[[gnu::always_inline]] inline Word cowait(const Frame<Size, C>& F, Word value)
{
    if (slot_holds_own(slot::cowait, blib_cowait_value)) [[likely]] {
        Word* me = word::at(G(slot::currco));
        Word parent = me[coparent];
        if (parent > 0) [[likely]]
            return steps::cowait(F.reference(), value, me, parent);
    }
    return through_slot<Size>(F.P, slot::cowait, value);
}

template <int Size, Checks C>
[[gnu::always_inline]] inline Word resumeco(const Frame<Size, C>& F, Word co, Word value)
{
    if (slot_holds_own(slot::resumeco, blib_resumeco_value)) [[likely]] {
        Word* me = word::at(G(slot::currco));
        Word* to = word::at(co);
        if (!steps::resumed_has_parent(me, to)) [[likely]]
            return steps::resumeco(F.reference(), co, value, me, to);
    }
    return through_slot<Size>(F.P, slot::resumeco, co, value);
}

}  // namespace transfer
