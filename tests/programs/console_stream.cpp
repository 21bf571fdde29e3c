// SPDX-License-Identifier: MIT
// Reads the console input stream to its end and describes each buffer conreadfn
// delivered: its length, then (when short) its bytes with a newline shown as '$'; then
// the end value and result2.
#include "word/packed.h"
#include "word/section.h"
#include "word/slots.h"
#include "word/streams.h"

namespace {

constexpr Word shown_bytes = 64;

void describe_buffer(const Frame<4>& F, const Word* scb)
{
    Word n = scb[scb::end];
    F.callg(slot::writefmt, "%n:"_ps, n);
    for (Word i = 0; n <= shown_bytes && i < n; ++i) {
        Word c = word::byte(scb[scb::buf], i);
        F.callg(slot::wrch, c == '\n' ? '$' : c);
    }
    F.callg(slot::wrch, '\n');
}

Word progstart(Word* P, Word, Word)
{
    Frame<4> F(P);
    for (;;) {
        Word c = F.callg(slot::getbinch);
        if (c == -1) break;
        const Word* scb = word::at(G(slot::curin));
        if (scb[scb::pos] == scb[scb::end]) describe_buffer(F, scb);
    }
    F.callg(slot::writefmt, "eof %n\n"_ps, G(slot::result2));
    return 0;
}

const SlotBinding procedures[] = {{slot::progstart, progstart}};

}  // namespace

WORD_ONE_SECTION_PROGRAM(console_stream, procedures)
