// SPDX-License-Identifier: MIT
// The calling convention of the word-level world: procedure values and calls.
//
// Every word-level procedure has one host signature,
//
//     Word proc(Word* P, Word a1, Word a2)
//
// where P is the host pointer of its frame: P[0] the caller's frame (a word address),
// P[1] 0 (the return address is on the machine stack), P[2] the entry, P[3], P[4], ...
// every argument. a1 and a2 repeat the first two arguments in registers so that a callee
// need not reload what its caller has just stored. One signature lets any procedure value
// be called with any number of arguments.
//
// A procedure value is the procedure's code address as a byte offset from the word base
// (on 32-bit x86, whose base is 0, the code address itself: the image lies in the lower
// half of the address space). Valid values are positive; the unset-slot marker
// 0xEFEF0000 + n is negative, so a call through an unfilled slot is caught with one compare.
#pragma once

#include <type_traits>

#include "word/internal/fatal_faults.h"
#include "word/internal/frame_checks.h"
#include "word/internal/stack_limits.h"
#include "word/word.h"

using ProcEntry = Word (*)(Word* P, Word a1, Word a2);

// The words of every frame's header, and where its arguments start. Word 1 is always 0: the
// return address lies on the machine stack. Plain ints, not an enumeration, so that they add
// to the words of other records (control_block::costack + frame_word::first_argument).
namespace frame_word {
constexpr int caller = 0;
constexpr int unused = 1;
constexpr int entry = 2;
constexpr int first_argument = 3;
}  // namespace frame_word

namespace word {

inline Word procedure_value(ProcEntry fn)
{
    return static_cast<Word>(offset_of(reinterpret_cast<const char*>(fn)));
}

inline ProcEntry entry_of(Word value)
{
    if (value <= 0) [[unlikely]]
        rt_bad_procedure(value);
    return reinterpret_cast<ProcEntry>(at_offset(value));
}

// A call's arguments are words. A host pointer among them is a mistake that a cast would
// hide, most often a C string where a packed string is wanted, so it is refused with one
// message that says what to write instead, and argument_word keeps the compiler from adding
// its own errors about the cast to it.
template <typename... A>
inline constexpr bool no_host_pointers = (!std::is_pointer_v<A> && ...);

template <typename... A>
constexpr void check_arguments()
{
    static_assert(no_host_pointers<A...>,
                  "an argument of this call is a host pointer: a packed string is a _ps literal "
                  "(\"text\"_ps, word/packed.h), a procedure word::procedure_value(f), a frame "
                  "word's address F.address(i), a host vector word::address_of(p)");
}

template <typename T>
constexpr Word argument_word(T arg)
{
    if constexpr (std::is_pointer_v<T>)
        return 0;
    else
        return static_cast<Word>(arg);
}

// Stores the header and the arguments of a call into the new frame Q. These words are
// stored before the callee can check its frame, so the caller checks them: it knows here
// how many it stores, and a call that fits is never refused. limit is the running
// coroutine's word limit (rt_word_limit), which a caller may hold from its own entry.
template <typename... A>
inline void store_call(Word* limit, Word* P, Word* Q, Word value, A... args)
{
    static_assert(sizeof...(A) <= 27, "at most 27 argument words");
    constexpr int words = frame_word::first_argument + static_cast<int>(sizeof...(A));
    if (Q + words > limit) [[unlikely]]
        rt_word_stack_overflow(Q);
#ifdef WORD_ASAN
    frame_check::storing(Q, words, limit);
#endif
    Q[frame_word::caller] = address_of(P);
    Q[frame_word::unused] = 0;
    Q[frame_word::entry] = value;
    int i = frame_word::first_argument;
    ((Q[i++] = argument_word(args)), ...);
}

template <typename... A>
inline Word first_two(int which, A... args)
{
    Word list[] = {argument_word(args)..., 0, 0};
    return list[which];
}

// Calls the procedure value `value` on frame Q (above the caller's frame P).
template <typename... A>
inline Word call_value_within(Word* limit, Word* P, Word* Q, Word value, A... args)
{
    check_arguments<A...>();
    ProcEntry fn = entry_of(value);
    store_call(limit, P, Q, value, args...);
    return fn(Q, first_two(0, args...), first_two(1, args...));
}

template <typename... A>
inline Word call_value(Word* P, Word* Q, Word value, A... args)
{
    return call_value_within(rt_word_limit, P, Q, value, args...);
}

// Calls a procedure of the same section directly.
template <typename... A>
inline Word call_entry_within(Word* limit, Word* P, Word* Q, ProcEntry fn, A... args)
{
    check_arguments<A...>();
    store_call(limit, P, Q, procedure_value(fn), args...);
    return fn(Q, first_two(0, args...), first_two(1, args...));
}

}  // namespace word

