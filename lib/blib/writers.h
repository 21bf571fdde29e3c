// SPDX-License-Identifier: MIT
// Writers of BLIB that the format interpreter calls directly (they have no global slot).
#pragma once

#include "word/call.h"

namespace blib {

// Writes n in decimal, right-aligned in d positions, padded with zeros when the third
// argument is TRUE (the minus sign before them) and with spaces otherwise.
Word wrdecfield(Word* P, Word n, Word d);

// The bytes in which decimal_field builds a field.
constexpr int decimal_field_bytes = 48;

// Builds what wrdecfield(n, d, zeropad) writes at the end of field (decimal_field_bytes
// long) and answers where it starts, or nullptr if its padding does not fit there.
const unsigned char* decimal_field(unsigned char* field, Word n, Word d, bool zeropad);

// The procedure values of the writers whose work the format interpreter does itself while
// their slots hold them.
struct OwnWriters {
    Word wrdec, wrdeczero, wrnum, wrstr;
};
extern const OwnWriters own_writers;

// Writes exactly max(d, 1) binary digits: the low d bits of n, most significant first.
Word wrbin(Word* P, Word n, Word d);

}  // namespace blib
