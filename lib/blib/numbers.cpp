// SPDX-License-Identifier: MIT
// Numbers from packed strings: strtonum with its sign, radix prefix and quoted character,
// and the digit-only strdecval.
#include "blib_tables.h"
#include "word/slots.h"

namespace {

using word::byte;

// Turns the text of a packed string into a word, through two procedures published in a slot table.
// strtonum is strict: it answers TRUE or FALSE and leaves the number in result2, so a caller must
// read result2 before another call changes it. strdecval passes over characters it cannot use and
// returns the number itself. Both accumulate in unsigned words, so a number too large wraps.
inline Word upper(Word ch) { return ch >= 'a' && ch <= 'z' ? ch - 32 : ch; }

// Larger than every radix, so anything that is not a digit is refused as one too large.
constexpr UWord not_a_digit = 36;

UWord digit_value(Word ch)
{
    if (ch >= '0' && ch <= '9') return static_cast<UWord>(ch - '0');
    Word c = upper(ch);
    if (c >= 'A' && c <= 'Z') return static_cast<UWord>(c - 'A' + 10);
    return not_a_digit;
}

Word strtonum(Word* P, Word s, Word)
{
    Frame<4> F(P);
    Word& result2 = G(slot::result2);
    result2 = 0;
    const Word n = word::length(s);
    if (n == 0) return FALSE;
    if (n == 3 && byte(s, 1) == '\'' && byte(s, 3) == '\'') {
        result2 = byte(s, 2);
        return TRUE;
    }

    Word i = 1;
    const bool negative = byte(s, 1) == '-';
    if (negative || byte(s, 1) == '+') {
        // A sign with nothing after it counts as the number 0, already in result2.
        if (++i > n) return TRUE;
    }
    UWord radix = 10;
    // A bare # means octal: "#17" gives 15 and "#x1F" gives 31.
    if (byte(s, i) == '#') {
        radix = 8;
        if (++i > n) return TRUE;
        switch (upper(byte(s, i))) {
        case 'O': radix = 8; ++i; break;
        case 'X': radix = 16; ++i; break;
        case 'B': radix = 2; ++i; break;
        default: break;
        }
        if (i > n) return TRUE;
    }

    UWord value = 0;
    for (; i <= n; ++i) {
        UWord d = digit_value(byte(s, i));
        // On refusal result2 keeps the digits read so far, unsigned: "-12x" leaves 12.
        if (d >= radix) return FALSE;
        value = radix * value + d;
        result2 = static_cast<Word>(value);
    }
    result2 = static_cast<Word>(negative ? 0u - value : value);
    return TRUE;
}

Word strdecval(Word* P, Word s, Word)
{
    Frame<4> F(P);
    const Word n = word::length(s);
    UWord value = 0;
    for (Word i = 1; i <= n; ++i) {
        Word c = byte(s, i);
        if (c >= '0' && c <= '9') value = value * 10 + static_cast<UWord>(c - '0');
    }
    // Only a leading minus negates; "1-2" gives 12.
    if (n > 0 && byte(s, 1) == '-') value = 0u - value;
    return static_cast<Word>(value);
}

const SlotBinding procedures[] = {
    {slot::strtonum, strtonum},
    {slot::strdecval, strdecval},
};

}  // namespace

const SlotTable blib::numbers_table = procedures;
