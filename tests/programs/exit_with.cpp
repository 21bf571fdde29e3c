// SPDX-License-Identifier: MIT
// Ends with the status named by its argument: "return N" returns N from progstart,
// "finish N" calls finish(N) in the root coroutine, "unset N" calls through global N.
#include "word/packed.h"
#include "word/section.h"
#include "word/slots.h"
#include "word/sysops.h"

namespace {

Word progstart(Word* P, Word, Word)
{
    Frame<8> F(P);
    Word s = F.callg(slot::sys, op::getparms);
    Word n = word::length(s), i = 1;
    Word kind = n > 0 ? word::byte(s, 1) : 'r';
    while (i <= n && word::byte(s, i) != ' ') ++i;
    Word value = 0, sign = 1;
    if (i < n && word::byte(s, i + 1) == '-') {
        sign = -1;
        ++i;
    }
    for (++i; i <= n; ++i) value = value * 10 + (word::byte(s, i) - '0');
    value *= sign;
    if (kind == 'f') {
        F.callg(slot::finish, value);
        F.callg(slot::sys, op::conwrch, '!');  // never reached
    }
    if (kind == 'u') return F.callg(value);
    return value;
}

const SlotBinding procedures[] = {{slot::progstart, progstart}};

}  // namespace

WORD_ONE_SECTION_PROGRAM(exit_with, procedures)
