// SPDX-License-Identifier: MIT
// Operations on the console: reading a key, writing a character, the interrupt flag, and
// the memory dump, which is a line on the console.
#include "console_out.h"
#include "host_ops.h"
#include "host_state.h"
#include "keyboard/ruvel.h"
#include "word_memory.h"

namespace host_ops {

// What the console has written goes out before the wait for a key: a prompt is seen first.
Word keyrdch(Word*, Word*)
{
    console_out::flush();
    Word c = Readch();
    if (host::ttyinp == 0) return c;
    if (c >= 0) console_out::put(static_cast<unsigned char>(c));
    if (c == 13) {
        console_out::put(10);
        c = 10;
    }
    console_out::end_operation();
    return c;
}

Word conwrch(Word* P, Word*)
{
    console_out::put_console(sys_arg(P, 1));
    console_out::end_operation();
    return 0;
}

Word testinterrupt(Word*, Word*) { return intflag() ? TRUE : FALSE; }

Word dumpmemory(Word*, Word*)
{
    console_out::text("\nVarnak memory not dumped to DUMP.mem\n");
    console_out::end_operation();
    return 0;
}

}  // namespace host_ops

// The host side of console_write (word/machine_entries.h), which the glue calls on the
// host stack.
extern "C" Word console_write_on_host(Word v, Word n)
{
    if (n <= 0) return 0;
    if (v <= 0 || !word_memory::readable(word::at(v), static_cast<std::size_t>(n))) return -1;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(word::at(v));
    console_out::put_console_bytes(bytes, static_cast<std::size_t>(n));
    console_out::end_operation();
    return n;
}
