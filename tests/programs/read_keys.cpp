// SPDX-License-Identifier: MIT
// Writes "ready", then reads keys with keyrdch and writes each as <n>: as many keys as its
// argument says, or until -1 when it has none. Nothing but sys, so it needs no stream.
#include "word/section.h"
#include "word/slots.h"
#include "word/sysops.h"

namespace {

void put(const Frame<12>& F, Word ch) { F.callg(slot::sys, op::conwrch, ch); }

void put_number(const Frame<12>& F, Word n)
{
    if (n < 0) {
        put(F, '-');
        n = -n;
    }
    if (n >= 10) put_number(F, n / 10);
    put(F, '0' + n % 10);
}

Word progstart(Word* P, Word, Word)
{
    Frame<12> F(P);
    Word s = F.callg(slot::sys, op::getparms);
    Word keys = -1;
    for (Word i = 1; i <= word::length(s); ++i) keys = (keys < 0 ? 0 : keys * 10) + (word::byte(s, i) - '0');
    for (const char* p = "ready\n"; *p; ++p) put(F, *p);
    for (Word done = 0; keys < 0 || done < keys; ++done) {
        Word c = F.callg(slot::sys, op::keyrdch);
        put(F, '<');
        put_number(F, c);
        put(F, '>');
        if (keys < 0 && c == -1) break;
    }
    put(F, '\n');
    return 0;
}

const SlotBinding procedures[] = {{slot::progstart, progstart}};

}  // namespace

WORD_ONE_SECTION_PROGRAM(read_keys, procedures)
