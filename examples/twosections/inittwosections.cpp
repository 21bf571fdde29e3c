// SPDX-License-Identifier: MIT
// The section table of twosections: the library, then both sections of the program, then
// DLIB. Each section's initialiser stores only its own slots, so their order here does
// not matter; a section left out would leave its slots unset, and a call through one
// ends the run with a message.
#include "word/section.h"

extern "C" void tally(Word* G);
extern "C" void twosections(Word* G);

extern "C" {

const Word gvecupb = 1000;
const Word stackupb = 10000;

void initsections(Word* G)
{
    BLIB(G);
    tally(G);
    twosections(G);
    DLIB(G);
}
}
