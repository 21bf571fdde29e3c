// SPDX-License-Identifier: MIT
// Writes a million short lines to the console output stream, as a traced run of plexa
// would; bench/console_lines.sh counts the write system calls they cost.
#include "word/packed.h"
#include "word/section.h"
#include "word/slots.h"

namespace {

constexpr Word lines = 1000000;

Word progstart(Word* P, Word, Word)
{
    Frame<4> F(P);
    for (Word i = 1; i <= lines; ++i) F.callg(slot::writefmt, "%i8: node %i4: message processed\n"_ps, i, i % 97);
    return 0;
}

const SlotBinding procedures[] = {{slot::progstart, progstart}};

}  // namespace

WORD_ONE_SECTION_PROGRAM(bench_console_lines, procedures)
