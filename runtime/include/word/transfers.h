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
#include "word/coroutine_machine.h"
#include "word/slots.h"

extern "C" {
// The coroutine library's own transfer procedures, which it stores into the slots callco,
// cowait and resumeco.
Word blib_callco(Word* P, Word co, Word value);
Word blib_cowait(Word* P, Word value, Word);
Word blib_resumeco(Word* P, Word co, Word value);
}

namespace transfer {

// Word 1 of a control block: the coroutine's parent.
constexpr int coparent = 1;

// True while slot n holds the library's procedure own.
[[gnu::always_inline]] inline bool library_holds(int n, ProcEntry own)
{
    return G(n) == word::procedure_value(own);
}

template <int Size, Checks C>
[[gnu::always_inline]] inline Word callco(const Frame<Size, C>& F, Word co, Word value)
{
    if (library_holds(slot::callco, blib_callco)) [[likely]] {
        Word* to = word::at(co);
        if (to[coparent] == 0) [[likely]] {
            Word me = G(slot::currco);
            to[coparent] = me;
            return transferco(F.reference(), value, co, word::at(me), to);
        }
    }
    return F.callg(slot::callco, co, value);
}

template <int Size, Checks C>
[[gnu::always_inline]] inline Word cowait(const Frame<Size, C>& F, Word value)
{
    if (library_holds(slot::cowait, blib_cowait)) [[likely]] {
        Word* me = word::at(G(slot::currco));
        Word parent = me[coparent];
        if (parent > 0) [[likely]] {
            me[coparent] = 0;
            return transferco(F.reference(), value, parent, me, word::at(parent));
        }
    }
    return F.callg(slot::cowait, value);
}

template <int Size, Checks C>
[[gnu::always_inline]] inline Word resumeco(const Frame<Size, C>& F, Word co, Word value)
{
    if (library_holds(slot::resumeco, blib_resumeco)) [[likely]] {
        Word* to = word::at(co);
        if (to[coparent] == 0) [[likely]] {
            Word* me = word::at(G(slot::currco));
            to[coparent] = me[coparent];
            me[coparent] = 0;
            return transferco(F.reference(), value, co, me, to);
        }
    }
    return F.callg(slot::resumeco, co, value);
}

}  // namespace transfer
