// SPDX-License-Identifier: MIT
// Machine-level entries that word-level code may call directly. They are not sys
// operations and take no global slot.
#pragma once

#include "word/word.h"

extern "C" {
// Ends the word-level run at once: callstart returns code to the host start-up, which
// then shuts down as after a return from progstart.
[[noreturn]] void leaveworld(Word code);

// Calls fn(P, a1, 0) on the host's own stack, which always has room, and comes back with
// its result; a1 is the caller's first register argument, and fn reads any further ones
// from the frame: the library's reports (conwritefmt) run there, so
// that they never need the running coroutine's machine stack. fn must not switch coroutines.
Word call_on_host_stack(Word* P, Word a1, Word (*fn)(Word* P, Word a1, Word a2));

// The console writer's one host call per line: bytes 0 to count - 1 of the buffer at word
// address buffer, each as sys operation 11 (conwrch) writes it, as one console operation. Answers
// the count written, or -1 if the buffer is not word memory. It runs on the host stack as
// sys does, and has no operation number, so a program's sys call cannot reach it.
Word console_write(Word buffer, Word count);

// The list of open disc streams, kept by the host where no word of the program lies. A
// disc stream joins it once it is open (FALSE if the host has no memory to list it) and
// leaves it when its file is closed, kept FALSE if its last bytes could not be written back
// or the file did not close. At the end of the run disc_stream_left_open hands out, oldest
// first, each stream still live and open (its scb still allocated and still holding its
// handle and buffer), taken off the list, and 0 when none is left; a stream it handed out
// that is not kept makes the run fail.
Word disc_stream_opened(Word scb);
void disc_stream_closed(Word scb, Word kept);
Word disc_stream_left_open();
}
