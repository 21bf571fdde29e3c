// SPDX-License-Identifier: MIT
// The global vector, where the sections meet: slot n is G(n), and slots.h names them.
#pragma once

#include "word/word.h"

// The global vector, as a host pointer; set once at start-up.
extern "C" Word* rt_globals;

namespace word {

inline Word& global(int n) { return rt_globals[n]; }

}  // namespace word

// Shorthand for a global slot.
inline Word& G(int n) { return rt_globals[n]; }
