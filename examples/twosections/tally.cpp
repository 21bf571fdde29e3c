// SPDX-License-Identifier: MIT
// The tally section: keeps a running sum in two global variables and offers the procedure
// that adds to it. The other section knows it only through the slots of twosections_slots.h.
#include "twosections_slots.h"
#include "word/section.h"

namespace {

using twosections_slot::calls;
using twosections_slot::total;

// tally(n): adds n to the total and counts the call; answers the new total.
Word tally(Word* P, Word n, Word)
{
    Frame<4> F(P);  // the header and the one argument; it calls nothing
    G(total) += n;
    G(calls) += 1;
    return G(total);
}

const SlotBinding procedures[] = {
    {twosections_slot::tally, tally},
};

}  // namespace

// The initialiser stores the procedure and gives the variables their first values: until
// then a slot holds its unset marker.
extern "C" void tally(Word* G)
{
    bind_slots(G, SlotTable(procedures));
    G[total] = 0;
    G[calls] = 0;
}
