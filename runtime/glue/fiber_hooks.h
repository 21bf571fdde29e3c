// SPDX-License-Identifier: MIT
// How the AddressSanitizer build learns of the runtime's stack switches.
//
// With WORD_ASAN, changeco and transferco are the C++ functions of sanitizer_fibers.cpp,
// which announce each switch around the assembly ones (changeco_switch, transferco_switch), and the entries that
// move to the host stack or back call the hooks declared here. Without it the assembly is
// exactly that of the normal build. Included by the assembly files as well.
#pragma once

#include "word/sanitizer.h"

#if defined(WORD_ASAN) && !defined(__ASSEMBLER__)

#include "word/internal/machine_arch.h"
#include "word/word.h"

extern "C" {
// callstart, on the host stack just before it moves to the root's machine stack, and on
// the root's stack just after.
void rt_fiber_to_root(Word* stackbase);
void rt_fiber_on_root();
// callstart's return and leaveworld: before moving back to the host stack and after.
void rt_fiber_to_host();
void rt_fiber_on_host();
// A created coroutine's first instructions on its own machine stack.
void rt_fiber_started();
// changeco_switch found the leaving stack overflowed and moved to the host stack.
void rt_fiber_fault_on_host();

// What sys and the other entries call on the host stack in this build: each announces the
// visit to the host stack around the real callee.
Word rt_fiber_dosys(Word* P, Word* G);
Word rt_fiber_costack_take(Word upb);
void rt_fiber_costack_give(Word co);
Word rt_fiber_console_write(Word buffer, Word count);
Word rt_fiber_disc_stream_opened(Word scb);
void rt_fiber_disc_stream_closed(Word scb, Word kept);
Word rt_fiber_disc_stream_left_open();

// The switches themselves, in assembly.
Word changeco_switch(Word* P, Word value, Word co);
WORD_SWITCH_CONVENTION Word transferco_switch(Word frame, Word value, Word co, Word* from, Word* to, Word* globals);
}

#endif
