// SPDX-License-Identifier: MIT
// NIL streams: a sink that refuses every byte and a source that is empty at once.
#include "dlib_procedures.h"
#include "word/streams.h"

Word dlib::nilwrfn(Word* P, Word, Word)
{
    Frame<4> F(P);
    return FALSE;
}

Word dlib::nilclosefn(Word* P, Word s, Word)
{
    Frame<4> F(P);
    word::at(s)[scb::pos] = 0;
    return TRUE;
}
