// SPDX-License-Identifier: MIT
// The operations of the dispatcher. Each takes the frame of the sys call (op in word 3,
// its arguments from word 4) and the global vector, and answers one word.
#pragma once

#include "word/word.h"

using HostOp = Word (*)(Word* P, Word* G);

// Argument i (from 1) of the sys call whose frame is P.
inline Word sys_arg(const Word* P, int i) { return P[3 + i]; }

namespace host_ops {

// The console (console_ops.cpp)
Word keyrdch(Word* P, Word* G);
Word conwrch(Word* P, Word* G);
Word testinterrupt(Word* P, Word* G);
Word dumpmemory(Word* P, Word* G);

// The word heap (heap_ops.cpp)
Word allocwords(Word* P, Word* G);
Word freewords(Word* P, Word* G);

// Double-length arithmetic (muldiv_ops.cpp)
Word hostmuldiv(Word* P, Word* G);
// The double-length a * b / c of operation 26, in 32-bit unsigned steps; the remainder
// goes to *remainder.
Word muldiv32(Word a, Word b, Word c, Word* remainder);

// Clocks and time (clock_ops.cpp)
Word proctime(Word* P, Word* G);
Word timeofday(Word* P, Word* G);
Word sleepmicro(Word* P, Word* G);
Word datetime(Word* P, Word* G);

// Peek and poke (peek_poke_ops.cpp)
Word peekword(Word* P, Word* G);
Word pokeword(Word* P, Word* G);

// The process (process_ops.cpp)
Word shellcommand(Word* P, Word* G);
Word processid(Word* P, Word* G);
Word getcwdname(Word* P, Word* G);
Word getparms(Word* P, Word* G);

// Machine code (machine_code_ops.cpp)
Word callmachinecode(Word* P, Word* G);

// The numbered operations that do nothing (dosys.cpp)
Word nothing(Word* P, Word* G);

// Files (file_ops.cpp)
Word fileread(Word* P, Word* G);
Word filewrite(Word* P, Word* G);
Word openinput(Word* P, Word* G);
Word openoutput(Word* P, Word* G);
Word closefile(Word* P, Word* G);
Word erasefile(Word* P, Word* G);
Word retitlefile(Word* P, Word* G);
Word filedate(Word* P, Word* G);
Word putprefix(Word* P, Word* G);
Word readprefix(Word* P, Word* G);
Word seekfile(Word* P, Word* G);
Word tellfile(Word* P, Word* G);
Word filelength(Word* P, Word* G);
Word openupdate(Word* P, Word* G);

}  // namespace host_ops
