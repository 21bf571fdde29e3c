// SPDX-License-Identifier: MIT
// Not interface: the runtime's own, installed only because the inline code of the headers in
// word/ needs it. A program includes those, never this one.
//
// The fatal faults of the word-level world, which the checks of calls and frames call: a
// clear message and the end of the run.
#pragma once

#include "word/word.h"

extern "C" {
[[noreturn]] void rt_bad_procedure(Word value);
[[noreturn]] void rt_word_stack_overflow(Word* frame);
[[noreturn]] void rt_machine_stack_overflow(Word co);
}
