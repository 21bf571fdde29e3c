// SPDX-License-Identifier: MIT
// inittarvo: the section table of tarvo and the sizes of its global vector and root stack.
#include "word/section.h"

extern "C" void tarvo(Word* G);

extern "C" {

const Word gvecupb = 1000;
const Word stackupb = 10000;

void initsections(Word* G)
{
    BLIB(G);
    tarvo(G);
    DLIB(G);
}
}
