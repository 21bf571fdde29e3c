// SPDX-License-Identifier: MIT
// F[INDEX] and F.address(INDEX) on a frame of 5 words, with INDEX given on the compiler's
// command line: 4 builds, 5 and beyond must not.
#include "word/call.h"

Word word_at(Word* P, Word, Word)
{
    Frame<5> F(P);
    F[INDEX] = 1;
    return F[4];
}

Word address_at(Word* P, Word, Word)
{
    Frame<5> F(P);
    return F.address(INDEX);
}
