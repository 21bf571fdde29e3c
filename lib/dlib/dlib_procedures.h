// SPDX-License-Identifier: MIT
// DLIB's procedures without a global slot that its files call from one another: the
// procedures that an scb holds in its readfn, wrfn and closefn words, the disc openers and
// the block transfers. Each is a word-level procedure taking its arguments as words.
#pragma once

#include "word/call.h"

namespace dlib {

// Names (openstream.cpp)
Word isrelname(Word* P, Word name, Word);
// Builds the host name of a disc file in buf (51 words); FALSE if it would not fit.
Word fullname(Word* P, Word name, Word buf);

// The console streams (console.cpp)
Word conreadfn(Word* P, Word scb, Word);
Word conwrfn(Word* P, Word scb, Word);
Word conclosefn(Word* P, Word scb, Word);

// NIL streams (nil.cpp)
Word nilwrfn(Word* P, Word scb, Word);
Word nilclosefn(Word* P, Word scb, Word);

// Opening disc files (disc_open.cpp)
Word fileopenin(Word* P, Word scb, Word name);  // third argument: pathvar
Word fileopenout(Word* P, Word scb, Word name);
Word fileopeninout(Word* P, Word scb, Word name);

// Disc blocks (disc_buffer.cpp)
Word fh0getbuf(Word* P, Word scb, Word);
Word fh0savebuf(Word* P, Word scb, Word);
Word fh0readfn(Word* P, Word scb, Word);
Word fh0wrfn(Word* P, Word scb, Word);
Word fh0closefn(Word* P, Word scb, Word);
// The read and write procedures of a pipe or FIFO, which is read or written in order.
Word fh0pipereadfn(Word* P, Word scb, Word);
Word fh0pipewrfn(Word* P, Word scb, Word);
// True for a pipe or FIFO, which has no positions.
bool in_order(const Word* scb);
// Makes block b the stream's block, with the room writers may fill in it.
void enter_block(Word* scb, Word b);

// result2 of an opening that found no memory for the stream's buffer or for its place on
// the list of open streams.
constexpr Word no_buffer = 101;

// The full-name buffer holds a packed string of at most this many characters.
constexpr int fullname_words = 51;
constexpr int fullname_chars = fullname_words * 4 - 1;

}  // namespace dlib
