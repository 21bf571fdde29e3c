// SPDX-License-Identifier: MIT
// Procedures of the character layer that other files of BLIB call directly (they have no
// global slot).
#pragma once

#include "word/call.h"

namespace blib {

// Asks the stream's readfn for more bytes: TRUE if the buffer of scb now holds more, FALSE
// at end of stream (result2 then holds the reason, -1 unless the readfn left another).
Word refillstream(Word* P, Word scb, Word);

}  // namespace blib
