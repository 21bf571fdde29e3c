// SPDX-License-Identifier: MIT
// The generator of processing times and destinations: additive lagged Fibonacci with lags
// 24 and 55 over 28-bit values, so a run is fixed by its parameters and its seed.
#include "plexa_section.h"

namespace netsim {
namespace {

using plexa_slot::randlagpos;
using plexa_slot::randpos;
using plexa_slot::randstate;

constexpr Word state_upb = 54;
constexpr Word state_words = state_upb + 1;
constexpr Word value_mask = 0x0FFFFFFF;
constexpr Word lag_offset = 31;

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

// Callers pass n >= 1: the arguments that reach here are checked before the run.
Word drawrandom(Word* P, Word n, Word)
{
    Frame<4> F(P);
    Word* state = word::at(G(randstate));
    Word& pos = G(randpos);
    Word& lag = G(randlagpos);
    Word t = wrapping_add(state[pos], state[lag]) & value_mask;
    state[pos] = t;
    pos = pos + 1 == state_words ? 0 : pos + 1;
    lag = lag + 1 == state_words ? 0 : lag + 1;
    return t % n;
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
