// SPDX-License-Identifier: MIT
// Not interface: the runtime's own, installed only because the inline code of the headers in
// word/ needs it. A program includes those, never this one.
//
// The machine-level side of a coroutine, which the word-level interface declares so that
// the coroutine library can reach it without a sys operation.
//
// Every coroutine stack (the root's too) is preceded by a header that changeco reads at
// fixed offsets, and every coroutine has a machine stack for the host frames of the code
// that runs in it. Stacks come from the entries below and go back to them; they are not
// sys operations and take no global slot.
#pragma once

#include <cstdint>

#include "word/control_block.h"
#include "word/internal/machine_arch.h"
#include "word/word.h"

// The guard word at the lowest address of every machine stack. Every word-level procedure
// checks on entry that it starts above the floor (machine_stack_margin above the guard,
// stack_limits.h), every switch that the leaving coroutine's position lies within its
// stack, and deleteco that the guard is intact, so an overflow is reported, never left to
// spread.
constexpr std::uint32_t machine_stack_guard = 0x5a17c0de;

// On x86-64 the header spans two cache lines: the switch record (the callee-saved registers
// and the stack position, whose top holds the resume address) fills one of its own, and the
// rest shares the next with the control block. Blocks of the size a stack takes start on a
// line boundary, and so does the root's stack vector, so a control block lies 24 bytes past
// one and a switch touches just these two lines of either coroutine besides their stacks.
struct CoroutineMachine {
    std::uintptr_t saved_registers[machine_arch::saved_registers];  // callee-saved, while suspended
    std::uint32_t stack_bytes;  // size of the machine stack (0 for the root's)
    Word back;                  // the coroutine whose colink names this one; 0 when cochain does
    void* saved_sp;             // machine stack position while suspended
    Word* word_limit;           // no frame may reach beyond this (see Frame)
    std::uint32_t* stack_low;   // the guard word, at the machine stack's lowest address
    Word self;                  // the coroutine itself while it exists, 0 once deleted
    // The procedure that asked createco for it, which fault reports name. It lies here, a line
    // createco writes anyway and no switch reads: words at the top of the machine stack moved
    // a resumed coroutine's frames onto one cache line more, and words at its bottom are what
    // a stack that overflows runs over first.
    Word creator;
};
#if defined(__x86_64__)
static_assert(sizeof(CoroutineMachine) == 88, "x86_64_sysv.S reads the header at fixed offsets");
#elif defined(__i386__)
static_assert(sizeof(CoroutineMachine) == 44, "i386_sysv.S reads the header at fixed offsets");
#elif defined(__aarch64__)
static_assert(sizeof(CoroutineMachine) == 88, "aarch64_aapcs64.S reads the header at fixed offsets");
#endif

// The words every stack block keeps for the header, x86-64's on every architecture, so that
// blocks, and with them the word address of every vector, are the same on each. A smaller
// header lies at the end of them, just below the control block: on 32-bit x86 its
// registers then fill the end of one cache line and the rest shares the next with the
// control block, two lines of each coroutine per switch as on x86-64.
constexpr Word coroutine_header_words = 88 / 4;
static_assert(sizeof(CoroutineMachine) <= 4 * coroutine_header_words);

inline CoroutineMachine* machine_header(Word co) { return reinterpret_cast<CoroutineMachine*>(word::at(co)) - 1; }

// The id valgrind gave a created coroutine's machine stack (0 outside valgrind), kept in
// the word above its guard word: only deleteco reads it, after it has found the guard intact.
inline std::uint32_t& valgrind_stack_id(const CoroutineMachine* m) { return m->stack_low[1]; }

extern "C" {
// A coroutine stack vector of upb + 1 words from the word heap, its header, and a machine
// stack sized from it and prepared so that the first changeco into it enters
// coroutine_main_loop with the control block as frame. 0 when there is no memory.
Word costack_take(Word upb);
// Gives back what costack_take handed out.
void costack_give(Word co);
// True if co names a coroutine that exists (the root or one taken and not given back).
bool coroutine_exists(Word co);

// Suspends the running coroutine and continues co with value (global 6).
Word changeco(Word* P, Word value, Word co);

// The same switch for callers that hold what changeco works out: frame is the frame
// reference the leaving coroutine resumes at (its coframe), from the host address of the
// running coroutine's control block, to that of co's, globals the global vector (which
// they have at hand: the switch stores currco through it).
WORD_SWITCH_CONVENTION Word transferco(Word frame, Word value, Word co, Word* from, Word* to, Word* globals);

// The main loop every created coroutine runs on its own machine stack; the coroutine
// library defines it.
[[noreturn]] void coroutine_main_loop(Word* control_block);
}
