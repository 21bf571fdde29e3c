// SPDX-License-Identifier: MIT
// How a library procedure reports a call it cannot serve: a line on the console through
// conwritefmt (global 95), whatever stream is selected, then sysabort (global 28) with a
// code. sysabort returns, so the procedure goes on after it; most then answer 0 (or FALSE).
#pragma once

#include "word/call.h"
#include "word/slots.h"

// The codes the libraries pass to sysabort. The code is not shown; it tells a program that
// replaces sysabort which report it is being given.
namespace abort_code {
constexpr Word callco_of_a_child = 110;     // callco of a coroutine that has a parent
constexpr Word resumeco_of_a_child = 111;   // resumeco of a coroutine that has a parent
constexpr Word deleteco_refused = 112;      // deleteco of no coroutine, or of one with a parent
constexpr Word no_input_stream = 186;       // no input stream selected, or not one that reads
constexpr Word no_output_stream = 187;      // a stream selected for output that cannot write
constexpr Word misuse = 999;                // a call the procedure cannot serve
constexpr Word negative_record = 1000;      // recordpoint of a negative record number
constexpr Word block_not_read = 1102;       // a block to be partly overwritten could not be read
constexpr Word block_not_moved_to = 5001;   // point could not save or fetch a block
constexpr Word short_block = 9999;          // a block short of 4096 bytes before the last
}  // namespace abort_code

namespace word {

// The report, then sysabort with code; answers 0 for the procedure to return. Always
// inline: called out of line (as clang would), it takes the address of the caller's frame,
// which keeps the caller from ending in a tail call, and wrch's path for a console newline
// then needs more machine stack than a small coroutine has.
template <int N, Checks C, typename... A>
[[gnu::always_inline]] inline Word report_and_abort(const Frame<N, C>& F, Word code, Word format, A... args)
{
    F.callg(slot::conwritefmt, format, args...);
    F.callg(slot::sysabort, code);
    return 0;
}

}  // namespace word
