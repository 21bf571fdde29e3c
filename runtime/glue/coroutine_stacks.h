// SPDX-License-Identifier: MIT
// The stacks of the coroutines. Each created coroutine is one block of the word heap
// (itself carved from one large mapping, and reused after deleteco): its machine stack, the
// machine-level header, then the word stack vector whose word 0 is the control block. The
// root's word stack and header are a block of their own, and its machine stack a mapping.
#pragma once

#include <cstddef>

#include "word/word.h"

namespace coroutine_stacks {

// Machine stacks are sized from the word stack, in powers of two from a floor: host frames
// of word-level code are small (tarvo's coroutines use under 200 bytes, a trace line of
// writefmt about 500), and the host's own calls and the library's reports run on the host
// stack, so as many bytes as the word stack has is plenty. A program compiled without
// optimisation (word/section.h records it) has host frames of its own several times larger,
// and every coroutine of it starts from the larger floor. The sizes are the same on every
// architecture, and with them the word address of every vector.
constexpr std::size_t floor_bytes = 1024;
constexpr std::size_t unoptimised_floor_bytes = 4096;
constexpr std::size_t ceiling_bytes = std::size_t{1} << 20;
std::size_t bytes_for(Word upb);

// Machine stacks handed out and not yet given back (for tests).
std::size_t in_use();

// Makes the root coroutine's stacks the running ones: its machine stack mapped (false if the
// host refuses), and the header before its control block, stackbase, filled for a word
// stack of upb + 1 words.
bool start_root(Word* stackbase, Word upb);

}  // namespace coroutine_stacks
