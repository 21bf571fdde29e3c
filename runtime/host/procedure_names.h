// SPDX-License-Identifier: MIT
// Names of word-level procedures, for the fatal reports that name a coroutine's body.
#pragma once

#include <cstddef>

#include "word/word.h"

// Writes the name of the procedure whose value is `value` (its function's name in the
// program's symbol table, without an unnamed namespace or parameters) into out, and answers
// true; false if the value names no function of a symbol table the program still has (a
// stripped program has none) or the file cannot be read.
bool procedure_name(Word value, char* out, std::size_t room);
