// Writers of BLIB that the format interpreter calls directly (they have no global slot).
#pragma once

#include "word/call.h"

namespace blib {

// Writes exactly max(d, 1) binary digits: the low d bits of n, most significant first.
Word wrbin(Word* P, Word n, Word d);

}  // namespace blib
