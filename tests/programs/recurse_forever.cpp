// Calls itself until its frames run past the end of the root stack.
#include "word/section.h"
#include "word/slots.h"

namespace {

Word deeper(Word* P, Word depth, Word)
{
    Frame<8> F(P);
    return F.call(deeper, depth + 1) + 1;
}

Word progstart(Word* P, Word, Word)
{
    Frame<8> F(P);
    return F.call(deeper, 0);
}

const SlotBinding procedures[] = {{slot::progstart, progstart}};

}  // namespace

extern "C" {
const Word gvecupb = 1000;
const Word stackupb = 10000;
void recurse_forever(Word* G) { bind_slots(G, SlotTable(procedures)); }
void initsections(Word* G)
{
    BLIB(G);
    recurse_forever(G);
    DLIB(G);
}
}
