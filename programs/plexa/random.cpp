// SPDX-License-Identifier: MIT
// The generator's seeding and release; random_draw.h describes it and holds the draw.
#include "random_draw.h"

namespace netsim {
namespace {

using plexa_slot::randlagpos;
using plexa_slot::randpos;
using plexa_slot::randstate;
using namespace generator;

}  // namespace

Word seedrandom(Word* P, Word seed, Word)
{
    Frame<4> F(P);
    Word a = wrapping_add(seed, 0x02345678);
    Word b = 0x05362781;
    G(randstate) = F.callg(slot::allocvec, state_upb);
    if (G(randstate) == 0) return FALSE;
    Word* state = word::at(G(randstate));
    for (Word i = 0; i < state_words; ++i) {
        Word t = wrapping_add(a, b) & value_mask;
        a = b;
        b = t;
        state[i] = t;
    }
    G(randpos) = 0;
    G(randlagpos) = lag_offset;
    return TRUE;
}

// randstate keeps its old value afterwards; nothing draws once the run has ended.
Word freerandom(Word* P, Word, Word)
{
    Frame<3> F(P);
    if (G(randstate) != 0) F.callg(slot::freevec, G(randstate));
    return 0;
}

namespace {

const SlotBinding procedures[] = {
    {plexa_slot::seedrandom, seedrandom},
    {plexa_slot::freerandom, freerandom},
};

}  // namespace

const SlotTable random_table = procedures;

}  // namespace netsim
