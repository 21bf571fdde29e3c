// SPDX-License-Identifier: MIT
// The frame of a running word-level procedure (the words calling_convention.h describes):
// Frame<N> names it, checks both stacks of the running coroutine on entry and makes the
// procedure's calls.
#pragma once

#include "word/calling_convention.h"
#include "word/globals.h"
#include "word/internal/constant_index_check.h"
#include "word/internal/fatal_faults.h"
#include "word/internal/frame_checks.h"
#include "word/internal/stack_limits.h"
#include "word/slots.h"
#include "word/word.h"

// Which stacks a frame checks on entry.
enum class Checks { both, none };

// The frame of a running word-level procedure that uses Size words (header, arguments,
// locals). Constructing it checks both stacks of the running coroutine, so an overflow of
// either is reported instead of corrupting the heap or another coroutine's stack. Size
// counts every word the procedure reads or writes, the arguments a variadic procedure
// may read included; its calls place their frames just above.
template <int Size, Checks C = Checks::both>
class Frame {
public:
    static_assert(Size >= 3, "a frame holds at least its header");

#ifdef WORD_ASAN
    explicit Frame(Word* frame, const char* name = __builtin_FUNCTION())
        : P(frame), entry_limit(C == Checks::both ? rt_word_limit : nullptr), procedure(name)
#else
    explicit Frame(Word* frame) : P(frame), entry_limit(C == Checks::both ? rt_word_limit : nullptr)
#endif
    {
        if constexpr (C == Checks::both) {
            if (P + Size > entry_limit) [[unlikely]]
                rt_word_stack_overflow(P);
            if (machine_stack_position_less_margin() < rt_machine_low) [[unlikely]]
                rt_machine_stack_overflow(rt_globals[slot::currco]);
        }
#ifdef WORD_ASAN
        if constexpr (C == Checks::both)
            frame_check::made(P, Size, entry_limit, procedure);
#endif
    }

    [[gnu::always_inline]] Word& operator[](int i) const
    {
        word::check_constant_index<Size>(i);
#ifdef WORD_ASAN
        if (i >= Size) [[unlikely]]
            frame_check::index_beyond(procedure, Size, i, false);
#endif
        return P[i];
    }
    Word* words() const { return P; }
    // Word address of frame word i (for vectors kept in the frame).
    [[gnu::always_inline]] Word address(int i) const
    {
        word::check_constant_index<Size>(i);
#ifdef WORD_ASAN
        if (i >= Size) [[unlikely]]
            frame_check::index_beyond(procedure, Size, i, true);
#endif
        return word::address_of(P + i);
    }
    // The frame reference of this frame.
    Word reference() const { return word::address_of(P); }

    template <typename... A>
    Word call(Word value, A... args) const
    {
        return back(word::call_value_within(limit(), P, P + Size, value, args...));
    }
    template <typename... A>
    Word call(ProcEntry fn, A... args) const
    {
        return back(word::call_entry_within(limit(), P, P + Size, fn, args...));
    }
    // Calls the procedure held in global slot n.
    template <typename... A>
    Word callg(int n, A... args) const
    {
        return back(word::call_value_within(limit(), P, P + Size, rt_globals[n], args...));
    }

    Word* const P;

private:
    // The running coroutine's word limit. Each coroutine keeps its own for its life, and a
    // procedure runs in one coroutine from entry to return, so the limit read on entry holds
    // for every call it makes: a loop of calls checks against a value it keeps instead of
    // loading the limit again after each call, which may have switched coroutines and back.
    Word* limit() const
    {
        if constexpr (C == Checks::both)
            return entry_limit;
        else
            return rt_word_limit;
    }

    // The result of a call, once this frame is the innermost again: in the sanitizer
    // build the words past its end are poisoned afresh, since the callee's frame lay there.
    Word back(Word result) const
    {
#ifdef WORD_ASAN
        if constexpr (C == Checks::both)
            frame_check::returned(P, Size, entry_limit, procedure);
#endif
        return result;
    }

    Word* const entry_limit;
#ifdef WORD_ASAN
    const char* const procedure;
#endif
};

// The frame of a procedure whose every call is a tail call and that touches no frame words
// but its header and its arguments (the transfers between coroutines and the channels
// built on them). Its caller stored and checked all of those words, and it adds no host
// frame of its own below its caller's, which checked the machine stack with room to
// spare, so it checks nothing itself: this is the path of every coroutine switch.
//
// In the sanitizer build a frame also knows the procedure that made it, and checks every
// frame word it is asked for against Size (word/internal/frame_checks.h); a tail frame poisons
// nothing, since its callee's frame begins where it ends.
template <int Size>
using TailFrame = Frame<Size, Checks::none>;
