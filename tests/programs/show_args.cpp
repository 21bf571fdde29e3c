// SPDX-License-Identifier: MIT
// Writes the argument string between brackets, then its length, using nothing but sys.
#include "word/section.h"
#include "word/slots.h"
#include "word/sysops.h"

namespace {

void put(const Frame<8>& F, Word ch) { F.callg(slot::sys, op::conwrch, ch); }

Word progstart(Word* P, Word, Word)
{
    Frame<8> F(P);
    Word s = F.callg(slot::sys, op::getparms);
    Word n = word::length(s);
    put(F, '[');
    for (Word i = 1; i <= n; ++i) put(F, word::byte(s, i));
    put(F, ']');
    if (n >= 100) put(F, '0' + n / 100);
    if (n >= 10) put(F, '0' + n / 10 % 10);
    put(F, '0' + n % 10);
    put(F, '\n');
    return 0;
}

const SlotBinding procedures[] = {{slot::progstart, progstart}};

}  // namespace

WORD_ONE_SECTION_PROGRAM(show_args, procedures)
