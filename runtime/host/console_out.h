// Standard output of the host unit: every byte the dispatcher and the start-up write.
//
// Bytes gather in a host buffer and leave in one write(2) at each flush, so an operation
// that writes a whole console line costs one system call.
#pragma once

#include <cstddef>

#include "word/word.h"

namespace console_out {

void put(unsigned char c);
// A character as conwrch writes it: a newline becomes carriage return and line feed; only
// the low 8 bits of anything else are written.
void put_console(Word ch);
void text(const char* s);
void number(long n);
void flush();

// Writes a message straight to descriptor 1 with no buffer and nothing that is unsafe in
// a signal handler or on a small machine stack.
void direct(const char* s, std::size_t n);

}  // namespace console_out
