// SPDX-License-Identifier: MIT
// Numbers from packed strings: strtonum with its sign, radix prefix and quoted character,
// numberfits, which tells whether strtonum's answer kept every digit, and the digit-only
// strdecval.
#include <cstdint>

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

struct Reading {
    bool number;   // strtonum's answer
    UWord value;   // the word strtonum leaves in result2
    bool fits;     // no digit was lost to the wrap
};

// A decimal number is a signed value, so it fits between -2^31 and 2^31 - 1. Digits after a
// radix prefix are a word's bits: up to 32 of them fit, and "#xFFFFFFFF" is -1.
Reading read_number(Word s)
{
    const Word n = word::length(s);
    if (n == 0) return {false, 0, false};
    if (n == 3 && byte(s, 1) == '\'' && byte(s, 3) == '\'') return {true, byte(s, 2), true};

    Word i = 1;
    const bool negative = byte(s, 1) == '-';
    if (negative || byte(s, 1) == '+') {
        if (++i > n) return {true, 0, true};
    }
    UWord radix = 10;
    if (byte(s, i) == '#') {
        radix = 8;
        if (++i > n) return {true, 0, true};
        switch (upper(byte(s, i))) {
        case 'O': radix = 8; ++i; break;
        case 'X': radix = 16; ++i; break;
        case 'B': radix = 2; ++i; break;
        default: break;
        }
        if (i > n) return {true, 0, true};
    }
    const std::uint64_t largest = radix != 10 ? 0xFFFFFFFFu : negative ? 0x80000000u : 0x7FFFFFFFu;

    UWord value = 0;
    std::uint64_t exact = 0;  // stops growing once past largest, so it cannot wrap in turn
    for (; i <= n; ++i) {
        UWord d = digit_value(byte(s, i));
        if (d >= radix) return {false, value, false};
        value = radix * value + d;
        exact = exact > largest ? exact : exact * radix + d;
    }
    return {true, negative ? 0u - value : value, exact <= largest};
}

Word strtonum(Word* P, Word s, Word)
{
    Frame<4> F(P);
    Reading r = read_number(s);
    G(slot::result2) = static_cast<Word>(r.value);
    return r.number ? TRUE : FALSE;
}

Word numberfits(Word* P, Word s, Word)
{
    Frame<4> F(P);
    Reading r = read_number(s);
    return r.number && r.fits ? TRUE : FALSE;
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
    {slot::numberfits, numberfits},
    {slot::strdecval, strdecval},
};

}  // namespace

const SlotTable blib::numbers_table = procedures;
