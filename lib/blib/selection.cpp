// SPDX-License-Identifier: MIT
// Selecting and closing streams: curin and curout, and endstream, which frees an scb.
#include "blib_tables.h"
#include "word/library_reports.h"
#include "word/packed.h"
#include "word/slots.h"
#include "word/streams.h"

namespace {

inline bool reads(Word id) { return id == scb::idin || id == scb::idinout; }
inline bool writes(Word id) { return id == scb::idout || id == scb::idinout; }

// A wrong stream is reported and selected all the same. A negative value is no word
// address at all: it is reported without being read and not selected, since every later
// read or write would go through it.
Word select(const Frame<4>& F, int selection, Word s, bool (*fits)(Word), Word code)
{
    if (s < 0 || (s > 0 && !fits(word::at(s)[scb::id]))) F.callg(slot::sysabort, code);
    if (s >= 0) G(selection) = s;
    return 0;
}

Word useinput(Word* P, Word s, Word)
{
    Frame<4> F(P);
    return select(F, slot::curin, s, reads, abort_code::no_input_stream);
}

Word useoutput(Word* P, Word s, Word)
{
    Frame<4> F(P);
    return select(F, slot::curout, s, writes, abort_code::no_output_stream);
}

Word inputstream(Word* P, Word, Word)
{
    Frame<3> F(P);
    return G(slot::curin);
}

Word outputstream(Word* P, Word, Word)
{
    Frame<3> F(P);
    return G(slot::curout);
}

Word closein(Word* P, Word, Word)
{
    Frame<3> F(P);
    return F.callg(slot::endstream, G(slot::curin));
}

Word closeout(Word* P, Word, Word)
{
    Frame<3> F(P);
    return F.callg(slot::endstream, G(slot::curout));
}

// Bytes still in the buffer are the close procedure's business: without one they are
// dropped.
Word endstream(Word* P, Word s, Word)
{
    Frame<4> F(P);
    if (s == 0) return 0;
    if (s < 0) {
        return word::report_and_abort(F, abort_code::misuse, "\nBLIB: endstream given negative scb=%n\n"_ps, s);
    }
    Word saved = G(slot::result2);
    Word closefn = word::at(s)[scb::closefn];
    if (closefn != 0) F.call(closefn, s);
    F.callg(slot::freevec, s);
    if (G(slot::curin) == s) G(slot::curin) = 0;
    if (G(slot::curout) == s) G(slot::curout) = 0;
    G(slot::result2) = saved;
    return 0;
}

const SlotBinding procedures[] = {
    {slot::useinput, useinput},   {slot::useoutput, useoutput}, {slot::inputstream, inputstream},
    {slot::outputstream, outputstream}, {slot::closein, closein}, {slot::closeout, closeout},
    {slot::endstream, endstream},
};

}  // namespace

const SlotTable blib::selection_table = procedures;
