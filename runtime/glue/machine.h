// The machine-level entries and the state they share with the host unit.
#pragma once

#include <cstdint>

#include "word/word.h"

extern "C" {
// Host entry into the word-level world (see x86_64_sysv.S).
Word callstart(Word* stackbase, Word* globbase);

// Word-level entries stored into slots 3, 6 and 5 by callstart.
Word sys(Word* P, Word op, Word a1);
Word changeco(Word* P, Word value, Word co);
Word muldiv(Word* P, Word a, Word b);

// The host dispatcher that sys calls on the host's own stack.
Word dosys(Word* P, Word* G);

// The host stack position saved by callstart; sys moves there for dosys.
extern void* rt_host_sp;
// Top of the root coroutine's machine stack.
extern void* rt_root_machine_top;

[[noreturn]] void rt_machine_stack_overflow(Word co);
}

// The guard word at the lowest address of every machine stack, checked at every switch.
constexpr std::uint32_t machine_stack_guard = 0x5a17c0de;

// The machine-level header just below every coroutine control block.
struct CoroutineMachine {
    void* saved_sp;
    Word* word_limit;
    std::uint32_t* stack_low;
    std::uint64_t spare;
};
static_assert(sizeof(CoroutineMachine) == 32, "x86_64_sysv.S reads the header at fixed offsets");

inline CoroutineMachine* machine_header(Word co)
{
    return reinterpret_cast<CoroutineMachine*>(word::at(co)) - 1;
}
