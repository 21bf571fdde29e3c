// Overflows one stack of a coroutine: "word" recurses with large frames and small host
// frames, "machine" with small frames and large host frames.
#include "word/packed.h"
#include "word/section.h"
#include "word/slots.h"
#include "word/sysops.h"

namespace {

Word deeper_words(Word* P, Word depth, Word)
{
    Frame<40> F(P);
    return F.call(deeper_words, depth + 1) + 1;
}

Word deeper_machine(Word* P, Word depth, Word)
{
    Frame<4> F(P);
    volatile char host_frame[256];
    host_frame[depth & 255] = static_cast<char>(depth);
    return F.call(deeper_machine, depth + 1) + host_frame[0];
}

Word progstart(Word* P, Word, Word)
{
    Frame<8> F(P);
    Word arguments = F.callg(slot::sys, op::getparms);
    bool machine = word::length(arguments) > 0 && word::byte(arguments, 1) == 'm';
    ProcEntry body = machine ? deeper_machine : deeper_words;
    F[4] = F.callg(slot::createco, word::procedure_value(body), 1000);
    F.callg(slot::writefmt, "coroutine %n made\n"_ps, F[4]);
    F.callg(slot::callco, F[4], 0);
    F.callg(slot::writefmt, "not reached\n"_ps);
    return 0;
}

const SlotBinding procedures[] = {{slot::progstart, progstart}};

}  // namespace

extern "C" {
const Word gvecupb = 1000;
const Word stackupb = 10000;
void coroutine_overflow(Word* G) { bind_slots(G, SlotTable(procedures)); }
void initsections(Word* G)
{
    BLIB(G);
    coroutine_overflow(G);
    DLIB(G);
}
}
