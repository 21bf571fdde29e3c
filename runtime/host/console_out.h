// Standard output of the host unit: every byte the dispatcher and the start-up write.
//
// Bytes gather in a host buffer and leave in one write(2) at each flush, so an operation
// that writes a whole console line costs one system call. A standard output that will not
// wait (O_NONBLOCK) is waited for. The first write that standard output refuses is
// reported once on standard error; from then on console output is dropped, and the run
// must not end with status 0 (see failed).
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
// a signal handler or on a small machine stack. Dropped once standard output has failed.
void direct(const char* s, std::size_t n);

// Standard output was closed when the process started (its descriptor now holds
// /dev/null): the first console write fails as a write to a closed descriptor does.
void treat_as_closed();

// True once a console write has failed.
bool failed();

}  // namespace console_out
