// SPDX-License-Identifier: MIT
// The generator of processing times and destinations: additive lagged Fibonacci with lags
// 24 and 55 over 28-bit values, so a run is fixed by its parameters and its seed. Its state
// is seeded by seedrandom (random.cpp); a draw is a plain host call, since it has no slot.
#pragma once

#include "plexa_section.h"

namespace netsim {
namespace generator {

constexpr Word state_upb = 54;
constexpr Word state_words = state_upb + 1;
constexpr Word value_mask = 0x0FFFFFFF;
constexpr Word lag_offset = 31;

}  // namespace generator

// Callers pass n >= 1: the arguments that reach here are checked before the run.
inline Word drawrandom(Word n)
{
    using namespace generator;
    Word* state = word::at(G(plexa_slot::randstate));
    Word& pos = G(plexa_slot::randpos);
    Word& lag = G(plexa_slot::randlagpos);
    Word t = wrapping_add(state[pos], state[lag]) & value_mask;
    state[pos] = t;
    pos = pos + 1 == state_words ? 0 : pos + 1;
    lag = lag + 1 == state_words ? 0 : lag + 1;
    return t % n;
}

}  // namespace netsim
