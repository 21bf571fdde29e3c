// SPDX-License-Identifier: MIT
// twosections: the main section of a program of two sections. It adds the numbers 1 to 10
// through the tally section's procedure, called through its slot, and reads the sum from
// the variable slot the two sections share.
#include "twosections_slots.h"
#include "word/packed.h"
#include "word/section.h"

namespace {

using twosections_slot::calls;
using twosections_slot::total;

Word progstart(Word* P, Word, Word)
{
    enum { i = 4, last = 5 };
    Frame<6> F(P);
    for (F[i] = 1; F[i] <= 10; ++F[i]) F[last] = F.callg(twosections_slot::tally, F[i]);
    F.callg(slot::writefmt, "tally answered %n\n"_ps, F[last]);
    F.callg(slot::writefmt, "total %n after %n call%-%ps\n"_ps, G(total), G(calls));
    // The variable is shared: a store here is what the other section sees next.
    G(total) = 100;
    F.callg(twosections_slot::tally, 5);
    F.callg(slot::writefmt, "total %n after %n call%-%ps\n"_ps, G(total), G(calls));
    return 0;
}

const SlotBinding procedures[] = {
    {slot::progstart, progstart},
};

}  // namespace

extern "C" void twosections(Word* G) { bind_slots(G, SlotTable(procedures)); }
