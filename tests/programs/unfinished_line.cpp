// Writes a last line with no newline, then ends by returning or by finish (argument "f").
#include "word/packed.h"
#include "word/section.h"
#include "word/slots.h"
#include "word/sysops.h"

namespace {

Word progstart(Word* P, Word, Word)
{
    Frame<4> F(P);
    F.callg(slot::writefmt, "no newline"_ps);
    Word arguments = F.callg(slot::sys, op::getparms);
    if (word::length(arguments) > 0 && word::byte(arguments, 1) == 'f') F.callg(slot::finish, 3);
    return 0;
}

const SlotBinding procedures[] = {{slot::progstart, progstart}};

}  // namespace

extern "C" {
const Word gvecupb = 1000;
const Word stackupb = 10000;
void unfinished_line(Word* G) { bind_slots(G, SlotTable(procedures)); }
void initsections(Word* G)
{
    BLIB(G);
    unfinished_line(G);
    DLIB(G);
}
}
