// SPDX-License-Identifier: MIT
// The word heap: where every vector of the word-level world comes from.
//
// One region reserved above the program image, as much of the positive word range (8 GiB
// from the base) as the host grants, and made writable only as far as it has been used.
// Small vectors come from size classes (one free list each, O(1) both ways); large ones
// from runs of 64 KiB pages that coalesce when released, so repeated allocate/release
// cycles do not grow memory. Fresh pages are taken from the bottom of the region up.
// Bookkeeping lives outside the vectors: a vector carries no header, and a release of a
// vector that was never handed out, or was already released, is refused.
#pragma once

#include <cstdint>

#include "word/sanitizer.h"
#include "word/word.h"

namespace word_heap {

// Reserves the region, smaller under a limit on the address space (it then leaves part of
// what the host grants to the host); false if no place for it could be found. Reads WORD_HEAP_LIMIT
// (words) from the environment as the initial limit, and WORD_HEAP_FAIL_AT=N, which makes
// the N-th allocation of the run (counting from 1) answer 0 whatever the limit, so that a
// test can make every allocation of a program fail in turn.
bool start();

// Word address of upb + 1 fresh (not cleared) words, or 0 when the region or the limit
// is exhausted, or upb is negative.
Word allocate(Word upb);

#ifdef WORD_ASAN
// As allocate(upb), but counted against the limit (and in words_in_use) as a vector of
// counted_upb + 1 words would be: the AddressSanitizer build gives coroutines larger
// machine stacks, and every limit must still be met where the normal build meets it.
Word allocate_counting(Word upb, Word counted_upb);
#endif

// Releases a vector; false (nothing changed) if v is not a vector that is handed out.
bool release(Word v);

// True if v is a vector that is handed out and not yet released.
bool is_handed_out(Word v);

// Words handed out and not yet released, counted in whole blocks.
std::int64_t words_in_use();

// N if WORD_HEAP_FAIL_AT=N has made the N-th allocation answer 0, else 0.
std::int64_t refused_request();

// The most words that may be in use at once; allocations beyond it answer 0. Tests set it
// to reach every "no memory" path.
void set_limit(std::int64_t words);
std::int64_t limit();

// True if the byte range [first, first + count) lies inside the part of the region that
// has been opened for use (the rest is address space only).
bool contains(std::uintptr_t first, std::uintptr_t count);

}  // namespace word_heap
