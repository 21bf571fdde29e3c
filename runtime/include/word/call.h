// SPDX-License-Identifier: MIT
// Procedure values, frames and calls of the word-level world.
//
// Every word-level procedure has one host signature,
//
//     Word proc(Word* P, Word a1, Word a2)
//
// where P is the host pointer of its frame: P[0] the caller's frame (a word address),
// P[1] the return point, P[2] the entry, P[3], P[4], ... every argument. a1 and a2 repeat
// the first two arguments in registers so that a callee need not reload what its caller
// has just stored. One signature lets any procedure value be called with any number of
// arguments.
//
// A procedure value is the procedure's code address as a byte offset from the word base
// (on 32-bit x86, whose base is 0, the code address itself: the image lies in the lower
// half of the address space). Valid values are positive; the unset-slot marker
// 0xEFEF0000 + n is negative, so a call through an unfilled slot is caught with one compare.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include "word/coroutine_machine.h"
#include "word/frame_checks.h"
#include "word/word.h"

using ProcEntry = Word (*)(Word* P, Word a1, Word a2);

// The global vector, as a host pointer; set once at start-up.
extern "C" Word* rt_globals;
// First word beyond the running coroutine's word stack, which no frame may reach; kept up
// to date by every coroutine switch.
extern "C" Word* rt_word_limit;
// Lowest address of the running coroutine's machine stack (its guard word), likewise; a
// word-level procedure may start no lower than machine_stack_margin above it.
extern "C" char* rt_machine_low;

// Fatal faults of the word-level world: a clear message and the end of the run.
extern "C" [[noreturn]] void rt_bad_procedure(Word value);
extern "C" [[noreturn]] void rt_word_stack_overflow(Word* frame);
extern "C" [[noreturn]] void rt_machine_stack_overflow(Word co);

namespace word {

inline Word& global(int n) { return rt_globals[n]; }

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
    if (Q + 3 + sizeof...(A) > limit) [[unlikely]]
        rt_word_stack_overflow(Q);
#ifdef WORD_ASAN
    frame_check::storing(Q, 3 + static_cast<int>(sizeof...(A)), limit);
#endif
    Q[0] = address_of(P);
    Q[1] = 0;
    Q[2] = value;
    int i = 3;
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

// The machine stack position less the margin a word-level procedure must keep above the
// guard word, in one instruction, so that the check against rt_machine_low costs no more
// than against a floor would, and a switch need not work the floor out.
inline char* machine_stack_position_less_margin()
{
    return machine_arch::stack_position_less<machine_stack_margin>();
}

// Which stacks a frame checks on entry.
enum class Checks { both, none };

namespace word {

// F[i] or F.address(i) with a constant i at or past the frame's declared size, seen by the
// optimiser (as _FORTIFY_SOURCE sees a constant length): the build fails, and the message
// names the function, whose template arguments are the size and the index. A call that
// the optimiser proves unreachable is never made, so only a use that can run is refused.
template <int Size, int Index>
[[gnu::error("frame word used at or past the size its Frame declares (the arguments: <size, index>)")]]
void frame_index_beyond_size();

// Indices from the size up to indices_named past it are named in the message; any further
// one as the last of them.
constexpr int indices_named = 64;

template <int Size, int... K>
[[gnu::always_inline]] inline void refuse_constant_index(int i, std::integer_sequence<int, K...>)
{
    ((i == Size + K || (K == indices_named - 1 && i > Size + K) ? frame_index_beyond_size<Size, Size + K>()
                                                                 : void()),
     ...);
}

// Only an optimised build can tell: without optimisation no call is proved unreachable, and
// clang would refuse every one it emits.
template <int Size>
[[gnu::always_inline]] inline void check_constant_index([[maybe_unused]] int i)
{
#ifdef __OPTIMIZE__
    if (__builtin_constant_p(i) && i >= Size)
        refuse_constant_index<Size>(i, std::make_integer_sequence<int, indices_named>{});
#endif
}

}  // namespace word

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
                rt_machine_stack_overflow(rt_globals[7]);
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
// frame word it is asked for against Size (word/frame_checks.h); a tail frame poisons
// nothing, since its callee's frame begins where it ends.
template <int Size>
using TailFrame = Frame<Size, Checks::none>;

// Shorthand for a global slot.
inline Word& G(int n) { return rt_globals[n]; }
