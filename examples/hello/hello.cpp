// SPDX-License-Identifier: MIT
// hello: the smallest complete program on the runtime.
//
// A program is a section: procedures that take a frame and answer a word, and one
// initialiser that stores them into their global slots. It meets the library only through
// the global vector: it calls sys for the argument string and writefmt to print.
#include "word/packed.h"
#include "word/section.h"
#include "word/slots.h"
#include "word/sysops.h"

namespace {

Word progstart(Word* P, Word, Word)
{
    Frame<4> F(P);  // header (words 0 to 2) and the one argument
    Word arguments = F.callg(slot::sys, op::getparms);
    if (word::length(arguments) == 0)
        F.callg(slot::writefmt, "Hello, world!\n"_ps);
    else
        F.callg(slot::writefmt, "Hello, %s!\n"_ps, arguments);
    return 0;
}

const SlotBinding procedures[] = {
    {slot::progstart, progstart},
};

}  // namespace

// The section's initialiser: stores its procedures and nothing else.
extern "C" void hello(Word* G) { bind_slots(G, SlotTable(procedures)); }
