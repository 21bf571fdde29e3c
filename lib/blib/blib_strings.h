// SPDX-License-Identifier: MIT
// Procedures of the string layer that other files of BLIB compare against their slots.
#pragma once

#include "word/call.h"

namespace blib {

// The library's upper-casing of one character (global 96).
Word upperch(Word* P, Word ch, Word);

}  // namespace blib
