// SPDX-License-Identifier: MIT
// The machine-level entries and the state they share with the host unit.
#pragma once

#include <cstdint>

#include "word/internal/coroutine_machine.h"
#include "word/word.h"

extern "C" {
// Host entry into the word-level world (see the architecture's assembly file, x86_64_sysv.S or i386_sysv.S).
Word callstart(Word* stackbase, Word* globbase);

// Word-level entries stored into slots 3, 6 and 5 by callstart.
Word sys(Word* P, Word op, Word a1);
Word muldiv(Word* P, Word a, Word b);

// The host dispatcher that sys calls on the host's own stack.
Word dosys(Word* P, Word* G);

// The host stack position saved by callstart; sys moves there for dosys.
extern void* rt_host_sp;
// Top of the root coroutine's machine stack.
extern void* rt_root_machine_top;

}

