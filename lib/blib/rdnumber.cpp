// SPDX-License-Identifier: MIT
// rdnumber: a signed decimal number from the selected input stream, read through getch
// (global 38) so that a program's own getch is used, the character after it put back.
#include "blib_tables.h"
#include "word/slots.h"
#include "word/stream_bytes.h"

namespace {

inline bool is_digit(Word c) { return c >= '0' && c <= '9'; }

Word rdnumber(Word* P, Word, Word)
{
    Frame<3> F(P);
    // End of stream is not a character: putting it back would step over the byte before
    // it, which would then be read twice.
    auto put_back = [&F](Word c) {
        if (c >= 0) F.callg(slot::ungetch);
    };
    Word c = word::get(F);
    while (c == ' ' || c == '\t' || c == '\n') c = word::get(F);
    bool negative = false;
    if (c == '+') {
        c = word::get(F);
    } else if (c == '-') {
        negative = true;
        c = word::get(F);
    } else if (!is_digit(c)) {
        put_back(c);
        G(slot::result2) = -1;
        return 0;
    }
    UWord value = 0;
    for (; is_digit(c); c = word::get(F)) value = value * 10 + static_cast<UWord>(c - '0');
    if (negative) value = 0u - value;
    put_back(c);
    G(slot::result2) = 0;
    return static_cast<Word>(value);
}

const SlotBinding procedures[] = {
    {slot::rdnumber, rdnumber},
};

}  // namespace

const SlotTable blib::rdnumber_table = procedures;
