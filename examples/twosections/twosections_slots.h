// SPDX-License-Identifier: MIT
// The global slots of the twosections program: the one list both of its sections read.
#pragma once

#include "word/slots.h"

namespace twosections_slot {

enum : int {
    tally = slot::program_base,  // procedure tally(n) of the tally section: adds n to total
    total = 201,                 // variable: the sum so far, read by the main section
    calls = 202,                 // variable: how many times tally has been called
};

}  // namespace twosections_slot
