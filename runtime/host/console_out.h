// SPDX-License-Identifier: MIT
// Standard output of the host unit: every byte the dispatcher and the start-up write.
//
// Bytes gather in a host buffer. On a terminal each console operation (a line from the
// console stream, a character of conwrch) leaves in one write(2) as it ends; to anything
// else (a file, a pipe) the bytes leave in blocks of 64 KiB, as stdio's do, and at every
// point where someone could see them out of order: before a keyboard read, a shell command
// or a message on standard error, at the end of the run, and from the handlers of the
// signals that end it. A standard output that will not wait (O_NONBLOCK) is waited for.
// The first write that standard output refuses is reported once on standard error; from
// then on console output is dropped, and the run must not end with status 0 (see failed).
#pragma once

#include <signal.h>

#include <cstddef>

#include "word/word.h"

namespace console_out {

void put(unsigned char c);
// A character as conwrch writes it: a newline becomes carriage return and line feed; only
// the low 8 bits of anything else are written.
void put_console(Word ch);
// n bytes, each as put_console writes it.
void put_console_bytes(const unsigned char* bytes, std::size_t n);
void text(const char* s);
void number(long n);

// One console operation is complete: written now on a terminal, kept for the next block
// otherwise.
void end_operation();
// Everything gathered so far, written now.
void flush();

// From the handler of a signal that ends the run. Writes what is gathered and answers the
// signal the run ends by: an earlier one that was kept, else sig. When sig has interrupted
// a write of the gathered bytes and may_keep, it is kept instead and the answer is 0: the
// handler returns, and the interrupted write, once back, writes the rest and hands the
// signal to the end_run given to on_signals, so that no byte is written twice or lost.
// A reader that has stopped cannot hold the end up: the handlers wait for standard output
// about a second in all, and not at all once a second of the ending signals has come.
int take_signal(int sig, bool may_keep);
void on_signals(const sigset_t& ending, void (*end_run)(int));
// A last message from a handler, after take_signal, written as patiently.
void message_before_end(const char* s, std::size_t n);

// Writes a message straight to descriptor 1 with nothing that is unsafe in a signal
// handler or on a small machine stack; gathered bytes must have been written first.
// Dropped once standard output has failed.
void direct(const char* s, std::size_t n);

// Standard output was closed when the process started (its descriptor now holds
// /dev/null): the first console write fails as a write to a closed descriptor does.
void treat_as_closed();

// True once a console write has failed.
bool failed();

}  // namespace console_out
