// SPDX-License-Identifier: MIT
// The global slots of the tarvo section.
#pragma once

#include "word/slots.h"

namespace tarvo_slot {

enum : int {
    reaperco = slot::program_base,  // the reaper: its body is deleteco itself
    feedco = 201,                   // the source coroutine
    traceflag = 202,                // TRUE when trace lines are wanted
};

}  // namespace tarvo_slot
