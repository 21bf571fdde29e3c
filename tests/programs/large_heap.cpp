// SPDX-License-Identifier: MIT
// Takes 256 MiB of the word heap in vectors of 4 MiB and says how many MiB it got: a heap
// that the host's image hems in gives less.
#include "word/packed.h"
#include "word/section.h"
#include "word/slots.h"

namespace {

constexpr Word vector_words = 1 << 20;
constexpr Word vectors_wanted = 64;

Word progstart(Word* P, Word, Word)
{
    Frame<5> F(P);
    Word got = 0;
    while (got < vectors_wanted && F.callg(slot::allocvec, vector_words - 1) != 0) ++got;
    return F.callg(slot::writefmt, "%n MiB\n"_ps, got * 4);
}

const SlotBinding procedures[] = {{slot::progstart, progstart}};

}  // namespace

WORD_ONE_SECTION_PROGRAM(large_heap, procedures)
