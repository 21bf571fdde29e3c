// SPDX-License-Identifier: MIT
// Characters and packed strings: case, comparison, copying, packing, halfwords, bytes.
#include "blib_strings.h"
#include "blib_tables.h"
#include "word/slots.h"

namespace {

using word::byte;

inline Word upper(Word ch) { return ch >= 'a' && ch <= 'z' ? ch - 32 : ch; }

Word cmpch(Word* P, Word a, Word b)
{
    Frame<5> F(P);
    return upper(a) - upper(b);
}

Word cmpstr(Word* P, Word s1, Word s2)
{
    Frame<5> F(P);
    Word l1 = word::length(s1), l2 = word::length(s2);
    Word m = l1 < l2 ? l1 : l2;
    for (Word i = 1; i <= m; ++i) {
        Word r = upper(byte(s1, i)) - upper(byte(s2, i));
        if (r != 0) return r;
    }
    if (l1 == l2) return 0;
    return l1 < l2 ? -1 : 1;
}

Word copystr(Word* P, Word from, Word to)
{
    Frame<5> F(P);
    Word n = word::length(from);
    for (Word i = 0; i <= n; ++i) byte(to, i) = byte(from, i);
    return 0;
}

// Ascending order, so that s may be the vector v itself.
Word packchars(Word* P, Word v, Word s)
{
    Frame<5> F(P);
    const Word* chars = word::at(v);
    Word n = chars[0] & 255;
    for (Word i = 0; i <= n; ++i) byte(s, i) = static_cast<unsigned char>(chars[i]);
    for (Word i = n + 1; i < 4 * (n / 4 + 1); ++i) byte(s, i) = 0;
    return n / 4;
}

// Descending order, so that v may be the string s itself.
Word unpackchars(Word* P, Word s, Word v)
{
    Frame<5> F(P);
    Word* chars = word::at(v);
    for (Word i = word::length(s); i >= 0; --i) chars[i] = byte(s, i);
    return 0;
}

Word gethalf(Word* P, Word v, Word i)
{
    Frame<5> F(P);
    return byte(v, 2 * i) + 256 * byte(v, 2 * i + 1);
}

Word puthalf(Word* P, Word v, Word i)
{
    Frame<6> F(P);
    UWord x = static_cast<UWord>(F[5]);
    byte(v, 2 * i) = static_cast<unsigned char>(x & 255);
    byte(v, 2 * i + 1) = static_cast<unsigned char>((x >> 8) & 255);
    return 0;
}

// movebytes(alen, aaddr, fill, blen, baddr): byte addresses, an upward copy, the rest of
// the destination filled.
Word movebytes(Word* P, Word alen, Word aaddr)
{
    Frame<8> F(P);
    Word fill = F[5], blen = F[6], baddr = F[7];
    Word m = alen < blen ? alen : blen;
    for (Word i = 0; i < m; ++i) *word::byte_at(baddr + i) = *word::byte_at(aaddr + i);
    for (Word i = m < 0 ? 0 : m; i < blen; ++i) *word::byte_at(baddr + i) = static_cast<unsigned char>(fill);
    return alen - m;
}

const SlotBinding procedures[] = {
    {slot::upperch, blib::upperch}, {slot::cmpch, cmpch},         {slot::cmpstr, cmpstr},
    {slot::copystr, copystr},       {slot::packchars, packchars}, {slot::unpackchars, unpackchars},
    {slot::gethalf, gethalf},       {slot::puthalf, puthalf},     {slot::movebytes, movebytes},
};

}  // namespace

Word blib::upperch(Word* P, Word ch, Word)
{
    Frame<4> F(P);
    return upper(ch);
}

const SlotTable blib::strings_table = procedures;
