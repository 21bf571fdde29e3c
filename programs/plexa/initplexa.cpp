// SPDX-License-Identifier: MIT
// initplexa: the section table of plexa and the sizes of its global vector and root stack.
#include "word/section.h"

extern "C" void plexa(Word* G);

extern "C" {

const Word gvecupb = 1000;
const Word stackupb = 10000;

void initsections(Word* G)
{
    BLIB(G);
    plexa(G);
    DLIB(G);
}
}
