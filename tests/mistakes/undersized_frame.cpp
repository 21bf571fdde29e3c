// SPDX-License-Identifier: MIT
// A program with a frame too small for what its procedure keeps in it: label copies a name
// of 32 characters (9 words) into its frame at word 4, so it uses 13 words, yet declares 5.
// The copy runs past the frame into the words where writefmt's frame goes, so the plain
// build prints a damaged name and ends with status 0; the checked build stops at the first
// word past the fifth and names label and its 5 words.
#include "word/packed.h"
#include "word/section.h"
#include "word/slots.h"

namespace {

Word label(Word* P, Word name, Word)
{
    enum { copy = 4 };  // words 4 to 12: the name's length byte and its 32 characters
    Frame<5> F(P);      // the mistake: 13 words are used
    F.callg(slot::copystr, name, F.address(copy));
    F.callg(slot::writefmt, "label: %s\n"_ps, F.address(copy));
    return 0;
}

Word progstart(Word* P, Word, Word)
{
    Frame<4> F(P);  // header and the one argument
    return F.call(label, "a name of thirty-two characters."_ps);
}

const SlotBinding procedures[] = {
    {slot::progstart, progstart},
};

}  // namespace

extern "C" void undersized_frame(Word* G) { bind_slots(G, SlotTable(procedures)); }

extern "C" {

const Word gvecupb = 1000;
const Word stackupb = 10000;

void initsections(Word* G)
{
    BLIB(G);
    undersized_frame(G);
    DLIB(G);
}
}
