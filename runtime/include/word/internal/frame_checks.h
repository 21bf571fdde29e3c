// SPDX-License-Identifier: MIT
// Not interface: the runtime's own, installed only because the inline code of the headers in
// word/ needs it. A program includes those, never this one.
//
// The sanitizer build's frame checks: a frame word used beyond the size its procedure
// declared is reported with the procedure's name instead of corrupting the frames above.
//
// Each frame, as it is made, marks its own words usable and poisons window_words words
// past its declared end (never past the running coroutine's word limit); each call marks
// the header and arguments it stores usable, and poisons the window again once the callee
// has returned, so that a write through an address past the end (a vector in the frame
// too long for it, filled by the procedure, a callee or the host) meets poison. F[i] and
// F.address(i) check i against the size. The report names the frames in use.
//
// Nothing here exists in any other build.
#pragma once

#include "word/sanitizer.h"

#ifdef WORD_ASAN

#include "word/word.h"

namespace frame_check {

// Longer than any vector kept in a frame overruns it before it meets poison: the first
// word past the end is always poisoned, so any length does.
constexpr int window_words = 64;

// The innermost frame made or returned to, for the report on a poisoned word, with its
// caller as it was when the frame was made on the caller's end (the caller's procedure
// null when unknown): a frame overrun from below may have lost its own header.
struct Made {
    Word* P;
    int size;
    const char* procedure;
};
struct Top {
    Made frame;
    Made caller;
};
extern Top top;

// A frame of `size` words at P in a stack that ends at limit, made by procedure.
void made(Word* P, int size, Word* limit, const char* procedure);
// The header and argument words of a call, about to be stored at Q.
void storing(Word* Q, int words, Word* limit);
// Back in procedure's frame (P, size) after a call.
void returned(Word* P, int size, Word* limit, const char* procedure);
// F[i] or F.address(i) with i at or past the declared size: reports and ends the run.
[[noreturn]] void index_beyond(const char* procedure, int size, int i, bool address);

}  // namespace frame_check

#endif
