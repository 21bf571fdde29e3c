// SPDX-License-Identifier: MIT
// The one test every inline path makes before it does a library procedure's work itself.
#pragma once

#include "word/globals.h"

// True while slot n still holds own, the procedure value the library stores there. The
// inline paths do that procedure's work themselves only then, so that once a program has
// replaced the slot every call goes through its procedure. The first form reads the slot
// from g, the global vector as a caller has loaded it once for several slots.
[[gnu::always_inline]] inline bool slot_holds_own(const Word* g, int n, Word own) { return g[n] == own; }
[[gnu::always_inline]] inline bool slot_holds_own(int n, Word own) { return G(n) == own; }
