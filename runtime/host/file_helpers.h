// SPDX-License-Identifier: MIT
// Host-convention file helpers for host-side callers; nothing in the programs uses them.
#pragma once

#include "word/word.h"

extern "C" {
// A file number is the handle itself: each answers its argument.
Word newfno(Word handle);
Word freefno(Word handle);
Word findfp(Word handle);

// 1 if name does not begin with '/', else 0.
int relfilename(const char* name);

// The search of openinput on host strings: open name for reading, else (name relative and
// variable given) each directory listed in that environment variable. The descriptor, or
// -1 for none.
int pathinput(const char* name, const char* variable);
}
