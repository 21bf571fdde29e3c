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

extern "C" {
const Word gvecupb = 1000;
const Word stackupb = 10000;
void bench_console_lines(Word* G) { bind_slots(G, SlotTable(procedures)); }
void initsections(Word* G)
{
    BLIB(G);
    bench_console_lines(G);
    DLIB(G);
}
}
