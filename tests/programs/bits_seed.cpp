// SPDX-License-Identifier: MIT
// The library's random numbers in a fresh program: with no arguments, five draws from 1 to
// 100; with any argument, the seed that setrandseed replaces before anything has drawn.
#include "word/packed.h"
#include "word/section.h"
#include "word/slots.h"
#include "word/sysops.h"

namespace {

Word progstart(Word* P, Word, Word)
{
    Frame<4> F(P);
    if (word::length(F.callg(slot::sys, op::getparms)) != 0) {
        F.callg(slot::writefmt, "%n\n"_ps, F.callg(slot::setrandseed, 1));
        return 0;
    }
    for (int i = 0; i < 5; ++i) F.callg(slot::writefmt, "%n "_ps, F.callg(slot::randnum, 100));
    F.callg(slot::wrnewline);
    return 0;
}

const SlotBinding procedures[] = {{slot::progstart, progstart}};

}  // namespace

WORD_ONE_SECTION_PROGRAM(bits_seed, procedures)
