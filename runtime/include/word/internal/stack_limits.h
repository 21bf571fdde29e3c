// SPDX-License-Identifier: MIT
// Not interface: the runtime's own, installed only because the inline code of the headers in
// word/ needs it. A program includes those, never this one.
//
// The running coroutine's two limits, which every frame checks on entry and every switch
// copies from the machine header of the coroutine it continues.
#pragma once

#include <cstdint>

#include "word/internal/machine_arch.h"
#include "word/sanitizer.h"
#include "word/word.h"

// First word beyond the running coroutine's word stack, which no frame may reach.
extern "C" Word* rt_word_limit;
// Lowest address of the running coroutine's machine stack (its guard word); a word-level
// procedure may start no lower than machine_stack_margin above it.
extern "C" char* rt_machine_low;

// Lowest stack position a word-level procedure may start at: this far above the guard
// word, so that the report of an overflow still has room. In the sanitizer build the way to
// the report passes the sanitizer's own handling of a function that does not return, whose
// frames take a few kilobytes.
#ifdef WORD_ASAN
constexpr std::uintptr_t machine_stack_margin = 384 * 16;
#else
// The report itself runs on the host stack (machine_arch.h): the margin holds the largest
// frame a procedure takes before its check (about 220 bytes on AArch64), and what the call
// of the report needs.
constexpr std::uintptr_t machine_stack_margin = 256;
#endif

// The machine stack position less the margin a word-level procedure must keep above the
// guard word, in one instruction, so that the check against rt_machine_low costs no more
// than against a floor would, and a switch need not work the floor out.
inline char* machine_stack_position_less_margin()
{
    return machine_arch::stack_position_less<machine_stack_margin>();
}
