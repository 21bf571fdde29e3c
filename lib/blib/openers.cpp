// SPDX-License-Identifier: MIT
// The thin stream openers, which call openstream with a fixed direction, and the small
// helpers that go with them: cutprefix and setaux.
#include "blib_tables.h"
#include "word/slots.h"
#include "word/streams.h"

namespace {

// Gives openstream a set of entry points with the direction already chosen, and adds two helpers
// for callers of streams. Each opener hands back openstream's answer unchanged, and only
// openinpath passes on a path variable where the others pass 0. The helpers do not open anything:
// one splits a packed string at a character, the other stores a word in an scb.
Word openin(Word* P, Word name, Word)
{
    Frame<4> F(P);
    return F.callg(slot::openstream, name, scb::idin, 0);
}

Word openinpath(Word* P, Word name, Word pathvar)
{
    Frame<5> F(P);
    return F.callg(slot::openstream, name, scb::idin, pathvar);
}

Word openout(Word* P, Word name, Word)
{
    Frame<4> F(P);
    return F.callg(slot::openstream, name, scb::idout, 0);
}

Word openinout(Word* P, Word name, Word)
{
    Frame<4> F(P);
    return F.callg(slot::openstream, name, scb::idinout, 0);
}

Word openrw(Word* P, Word name, Word)
{
    Frame<4> F(P);
    return F.callg(slot::openstream, name, scb::idinout, 0);
}

// cutprefix(pfx, ch, str, ptr)
Word cutprefix(Word* P, Word pfx, Word ch)
{
    Frame<7> F(P);
    Word str = F[5], ptr = F[6];
    Word n = word::length(str), j = 0;
    for (; ptr <= n; ++ptr) {
        Word x = word::byte(str, ptr);
        if (x == ch) {
            word::byte(pfx, 0) = static_cast<unsigned char>(j);
            // For "a,b" with ch a comma and ptr 1, pfx becomes "a" and the answer is 3, where the
            // next call resumes.
            return ptr + 1;
        }
        word::byte(pfx, ++j) = static_cast<unsigned char>(x);
    }
    word::byte(pfx, 0) = static_cast<unsigned char>(j);
    return 0;
}

Word setaux(Word* P, Word s, Word x)
{
    Frame<5> F(P);
    word::at(s)[scb::aux] = x;
    return 0;
}

const SlotBinding procedures[] = {
    {slot::cutprefix, cutprefix}, {slot::openin, openin},       {slot::openout, openout},
    {slot::openinout, openinout}, {slot::openrw, openrw},       {slot::openinpath, openinpath},
    {slot::setaux, setaux},
};

}  // namespace

const SlotTable blib::openers_table = procedures;
