// SPDX-License-Identifier: MIT
// The section table of wordcount: which sections make the program, and its sizes.
#include "word/section.h"

extern "C" void wordcount(Word* G);

extern "C" {

const Word gvecupb = 1000;
const Word stackupb = 10000;

void initsections(Word* G)
{
    BLIB(G);
    wordcount(G);
    DLIB(G);
}
}
