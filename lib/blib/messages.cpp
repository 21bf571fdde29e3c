// SPDX-License-Identifier: MIT
// lookupmess: the library has no message texts, so every message is shown by its number.
#include "blib_tables.h"
#include "word/packed.h"
#include "word/slots.h"

namespace {

Word lookupmess(Word* P, Word, Word buf)
{
    Frame<6> F(P);
    Word maxlen = F[5];
    Word text = "<mess:%-%n>"_ps;
    Word n = word::length(text);
    if (n > maxlen) n = maxlen < 0 ? 0 : maxlen;
    word::byte(buf, 0) = static_cast<unsigned char>(n);
    for (Word i = 1; i <= n; ++i) word::byte(buf, i) = word::byte(text, i);
    return buf;
}

const SlotBinding procedures[] = {
    {slot::lookupmess, lookupmess},
};

}  // namespace

const SlotTable blib::messages_table = procedures;
