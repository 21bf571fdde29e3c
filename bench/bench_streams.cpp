// SPDX-License-Identifier: MIT
// Disc-stream throughput on the runtime: "write FILE MIB" writes MIB MiB to FILE a byte at
// a time, "read FILE" reads it back a byte at a time, with the inline put and get that a
// word-level byte loop uses (as a C loop uses putc and getc); "cwrite" and "cread" do the
// same through a byte cursor (word/byte_cursor.h). Each reports its byte count and a sum of
// the bytes, so the peer's figures can be checked against these.
#include <cstdint>

#include "word/packed.h"
#include "word/section.h"
#include "word/byte_cursor.h"
#include "word/stream_bytes.h"
#include "word/slots.h"
#include "word/sysops.h"

namespace {

// Frame of progstart: header and argument, then the file name as a packed string.
constexpr int name_first = 4;
constexpr int name_words = 64;

// Copies the blank-separated word number `which` (from 0) of the argument string into
// the packed string at `to`; false if there is no such word.
bool argument_word(Word args, int which, Word to)
{
    Word n = word::length(args), i = 1;
    for (int k = 0;; ++k) {
        while (i <= n && word::byte(args, i) == ' ') ++i;
        if (i > n) return false;
        Word j = 0;
        for (; i <= n && word::byte(args, i) != ' '; ++i)
            if (k == which) word::byte(to, ++j) = word::byte(args, i);
        if (k == which) {
            word::byte(to, 0) = static_cast<unsigned char>(j);
            return true;
        }
    }
}

Word number_of(Word s)
{
    Word v = 0;
    for (Word i = 1; i <= word::length(s); ++i) v = v * 10 + (word::byte(s, i) - '0');
    return v;
}

Word progstart(Word* P, Word, Word)
{
    Frame<name_first + name_words> F(P);
    Word args = F.callg(slot::sys, op::getparms);
    Word name = F.address(name_first);
    if (!argument_word(args, 0, name)) {
        F.callg(slot::writefmt, "usage: bench_streams write|cwrite FILE MIB | read|cread FILE\n"_ps);
        return 1;
    }
    bool cursor = word::byte(name, 1) == 'c';
    bool writing = word::byte(name, cursor ? 2 : 1) == 'w';
    std::int64_t bytes = 0;
    if (writing) {
        if (!argument_word(args, 2, name)) return 1;
        bytes = static_cast<std::int64_t>(number_of(name)) << 20;
    }
    if (!argument_word(args, 1, name)) return 1;
    Word s = F.callg(writing ? slot::openout : slot::openin, name);
    if (s == 0) {
        F.callg(slot::writefmt, "cannot open %s\n"_ps, name);
        return 1;
    }
    UWord sum = 0;
    std::int64_t count = 0;
    if (writing) {
        F.callg(slot::useoutput, s);
        if (cursor) {
            word::ByteWriter w(F);
            for (; count < bytes; ++count) {
                Word c = 'a' + static_cast<Word>(count & 15);
                sum += static_cast<UWord>(c);
                if (w.put(c) == FALSE) break;
            }
        } else {
            for (; count < bytes; ++count) {
                Word c = 'a' + static_cast<Word>(count & 15);
                sum += static_cast<UWord>(c);
                if (word::put(F, c) == FALSE) break;
            }
        }
    } else {
        F.callg(slot::useinput, s);
        if (cursor) {
            word::ByteReader r(F);
            for (Word c; (c = r.get()) != -1; ++count) sum += static_cast<UWord>(c);
        } else {
            for (Word c; (c = word::get(F)) != -1; ++count) sum += static_cast<UWord>(c);
        }
    }
    F.callg(slot::endstream, s);
    F.callg(slot::useoutput, F.callg(slot::openout, "*"_ps));
    F.callg(slot::writefmt, "%n MiB sum %n\n"_ps, static_cast<Word>(count >> 20), static_cast<Word>(sum));
    return 0;
}

const SlotBinding procedures[] = {{slot::progstart, progstart}};

}  // namespace

WORD_ONE_SECTION_PROGRAM(bench_streams, procedures)
