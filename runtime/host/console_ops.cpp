// SPDX-License-Identifier: MIT
// Operations on the console, the word heap and the process.
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "console_out.h"
#include "host_ops.h"
#include "host_state.h"
#include "keyboard/ruvel.h"
#include "word/internal/machine_arch.h"
#include "word/sanitizer.h"
#include "word/slots.h"
#include "word_heap.h"
#include "word_memory.h"

#ifdef WORD_ASAN
#include <sanitizer/asan_interface.h>
#endif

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

Word allocwords(Word* P, Word*) { return word_heap::allocate(sys_arg(P, 1)); }

// The word heap refuses to release what it did not hand out; the caller reports it.
Word freewords(Word* P, Word*) { return word_heap::release(sys_arg(P, 1)) ? TRUE : FALSE; }

Word muldiv32(Word a, Word b, Word c, Word* remainder)
{
    if (c == 0) c = 1;
    UWord ua = a < 0 ? 0u - static_cast<UWord>(a) : static_cast<UWord>(a);
    UWord ub = b < 0 ? 0u - static_cast<UWord>(b) : static_cast<UWord>(b);
    UWord uc = c < 0 ? 0u - static_cast<UWord>(c) : static_cast<UWord>(c);
    bool quotient_negative = ((a < 0) + (b < 0) + (c < 0)) % 2 == 1;
    bool remainder_negative = (a < 0) != (b < 0);
    UWord qn = ub / uc, rn = ub % uc, q = 0, r = 0;
    while (ua != 0) {
        if (ua & 1) {
            q += qn;
            r += rn;
            if (r >= uc) {
                q += 1;
                r -= uc;
            }
        }
        ua >>= 1;
        qn <<= 1;
        rn <<= 1;
        if (rn >= uc) {
            qn += 1;
            rn -= uc;
        }
    }
    *remainder = static_cast<Word>(remainder_negative ? 0u - r : r);
    return static_cast<Word>(quotient_negative ? 0u - q : q);
}

Word hostmuldiv(Word* P, Word* G)
{
    return muldiv32(sys_arg(P, 1), sys_arg(P, 2), sys_arg(P, 3), &G[slot::result2]);
}

Word testinterrupt(Word*, Word*) { return intflag() ? TRUE : FALSE; }

// Peek and poke take byte addresses in word memory; anything else is refused: peek
// answers 0 and poke stores nothing, and both set result2 to -1.
Word peekword(Word* P, Word* G)
{
    unsigned char* p = word::byte_at(sys_arg(P, 1));
    if (!word_memory::readable(p, 4)) {
        G[slot::result2] = -1;
        return 0;
    }
    Word w;
    std::memcpy(&w, p, 4);
    return w;
}

Word pokeword(Word* P, Word* G)
{
    unsigned char* p = word::byte_at(sys_arg(P, 1));
    if (!word_memory::writable(p, 4)) {
        G[slot::result2] = -1;
        return 0;
    }
    Word w = sys_arg(P, 2);
    std::memcpy(p, &w, 4);
    return 0;
}

// A packed string holds at most 255 characters, so every command fits the 256-byte
// buffer. A command holding a zero byte would run only its first part: refused with -1,
// as is a command that is not a packed string in word memory.
Word shellcommand(Word* P, Word*)
{
    Word s = sys_arg(P, 1);
    if (!word_memory::readable_string(s)) return -1;
    char command[256];
    int n = word::length(s);
    std::memcpy(command, &word::byte(s, 1), static_cast<std::size_t>(n));
    command[n] = '\0';
    if (std::strlen(command) != static_cast<std::size_t>(n)) return -1;
    // The command writes to the same standard output: the console's text so far goes first.
    console_out::flush();
    return std::system(command);
}

Word processid(Word*, Word*) { return static_cast<Word>(getpid()); }

Word dumpmemory(Word*, Word*)
{
    console_out::text("\nVarnak memory not dumped to DUMP.mem\n");
    console_out::end_operation();
    return 0;
}

// The argument words are copied into an executable page and called there. As many words
// are copied as fit the page, or as lie in the caller's word stack, whichever is less.
Word callmachinecode(Word* P, Word*)
{
    constexpr std::size_t page = 4096;
    static void* code = nullptr;
    if (!code) {
        code = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (code == MAP_FAILED) {
            code = nullptr;
            return 0;
        }
    }
    if (mprotect(code, page, PROT_READ | PROT_WRITE) != 0) return 0;
    const Word* words = P + 4;
    std::size_t bytes = page;
    while (bytes > 0 && !word_memory::readable(words, bytes)) bytes /= 2;
#ifdef WORD_ASAN
    // The sanitizer build poisons the words past the call's arguments (frame checks).
    if (void* poisoned = __asan_region_is_poisoned(const_cast<Word*>(words), bytes))
        bytes = static_cast<std::size_t>(static_cast<const char*>(poisoned) - reinterpret_cast<const char*>(words));
#endif
    std::memset(code, machine_arch::trap_byte, page);  // anything beyond the copy traps
    std::memcpy(code, words, bytes);
    if (mprotect(code, page, PROT_READ | PROT_EXEC) != 0) return 0;
    // A host whose instruction cache does not follow stores (AArch64) must not run the last copy.
    __builtin___clear_cache(static_cast<char*>(code), static_cast<char*>(code) + page);
    using Code = Word (*)();
    return reinterpret_cast<Code>(code)();
}

// The current directory as a packed string in v (at least 64 words). A directory that
// cannot be reported within 255 characters leaves the empty string and answers -1.
Word getcwdname(Word* P, Word*)
{
    Word v = sys_arg(P, 1);
    if (!word_memory::writable_words(v, 64)) return -1;
    char name[256];
    if (!getcwd(name, sizeof name)) {
        word::byte(v, 0) = 0;
        return -1;
    }
    std::size_t n = std::strlen(name);
    word::byte(v, 0) = static_cast<unsigned char>(n);
    std::memcpy(&word::byte(v, 1), name, n);
    return 0;
}

Word getparms(Word*, Word*) { return host::parms; }

Word nothing(Word*, Word*) { return 0; }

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
