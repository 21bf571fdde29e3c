// SPDX-License-Identifier: MIT
// Writes a last line with no newline, then ends by returning or by finish (argument "f").
#include "word/packed.h"
#include "word/section.h"
#include "word/slots.h"
#include "word/sysops.h"

namespace {

Word progstart(Word* P, Word, Word)
{
    Frame<4> F(P);
    F.callg(slot::writefmt, "no newline"_ps);
    Word arguments = F.callg(slot::sys, op::getparms);
    if (word::length(arguments) > 0 && word::byte(arguments, 1) == 'f') F.callg(slot::finish, 3);
    return 0;
}

const SlotBinding procedures[] = {{slot::progstart, progstart}};

}  // namespace

WORD_ONE_SECTION_PROGRAM(unfinished_line, procedures)
