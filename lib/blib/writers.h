// Writers of BLIB that the format interpreter calls directly (they have no global slot).
#pragma once

#include "word/call.h"

namespace blib {

// Writes n in decimal, right-aligned in d positions, padded with zeros when the third
// argument is TRUE (the minus sign before them) and with spaces otherwise.
Word wrdecfield(Word* P, Word n, Word d);

// Writes exactly max(d, 1) binary digits: the low d bits of n, most significant first.
Word wrbin(Word* P, Word n, Word d);

}  // namespace blib
