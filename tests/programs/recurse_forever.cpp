// SPDX-License-Identifier: MIT
// Calls itself until its frames run past the end of the root stack. Given "D S", it
// instead recurses D frames of 5 words deep so that the last frame ends S words before
// the end of the root stack (S = -1: one word beyond it).
#include "word/packed.h"
#include "word/section.h"
#include "word/slots.h"
#include "word/sysops.h"

namespace {

Word deeper(Word* P, Word depth, Word)
{
    Frame<8> F(P);
    return F.call(deeper, depth + 1) + 1;
}

// Frames of exactly 5 words: header and two arguments.
Word descend(Word* P, Word depth, Word)
{
    Frame<5> F(P);
    if (depth <= 1) return 1;
    return F.call(descend, depth - 1, 0) + 1;
}

Word progstart(Word* P, Word, Word)
{
    Frame<8> F(P);
    Word s = F.callg(slot::sys, op::getparms);
    if (word::length(s) == 0) return F.call(deeper, 0);
    Word n = word::length(s), number[2] = {0, 0}, sign[2] = {1, 1}, k = 0;
    for (Word i = 1; i <= n; ++i) {
        Word ch = word::byte(s, i);
        if (ch == ' ')
            k = 1;
        else if (ch == '-')
            sign[k] = -1;
        else
            number[k] = number[k] * 10 + ch - '0';
    }
    Word depth = number[0], spare = sign[1] * number[1];
    // The root stack is words 0 to cosize of the root coroutine.
    Word root = G(slot::currco);
    Word* end = word::at(root) + word::at(root)[4] + 1;
    Word* first = end - spare - 5 * depth;
    Word answer = word::call_value(F.P, first, word::procedure_value(descend), depth, 0);
    F.callg(slot::writefmt, "answered %n\n"_ps, answer);
    return 0;
}

const SlotBinding procedures[] = {{slot::progstart, progstart}};

}  // namespace

WORD_ONE_SECTION_PROGRAM(recurse_forever, procedures)
