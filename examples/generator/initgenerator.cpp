// SPDX-License-Identifier: MIT
// The section table of generator: which sections make the program, and its sizes.
#include "word/section.h"

extern "C" void generator(Word* G);

extern "C" {

const Word gvecupb = 1000;
const Word stackupb = 10000;

void initsections(Word* G)
{
    BLIB(G);
    generator(G);
    DLIB(G);
}
}
