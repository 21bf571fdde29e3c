// SPDX-License-Identifier: MIT
// plexa with some of its slots replaced, as a program of its own would replace them: each
// replacement counts its calls and hands on to plexa's procedure. PLEXA_COUNTED names the
// replaced slots, separated by commas (all six when it is unset); after plexa's own output
// the program writes one line, each replaced slot's name and its count.
#include <cstdlib>
#include <cstring>
#include <string>

#include "plexa/plexa_slots.h"
#include "word/packed.h"
#include "word/section.h"

extern "C" void plexa(Word* G);

namespace {

struct Counted {
    const char* name;
    Word packed_name;
    int slot;
    bool replaced;
    Word handed_on;
    Word calls;
};

Counted counted[] = {
    {"addevent", "addevent"_ps, plexa_slot::addevent, false, 0, 0},   {"takeevent", "takeevent"_ps, plexa_slot::takeevent, false, 0, 0},
    {"siftup", "siftup"_ps, plexa_slot::siftup, false, 0, 0},       {"siftdown", "siftdown"_ps, plexa_slot::siftdown, false, 0, 0},
    {"claimnode", "claimnode"_ps, plexa_slot::claimnode, false, 0, 0}, {"releasenode", "releasenode"_ps, plexa_slot::releasenode, false, 0, 0},
};

// The same frame goes on to plexa's procedure, so its records stay where they would be.
template <int k>
Word counting(Word* P, Word a1, Word a2)
{
    ++counted[k].calls;
    return word::entry_of(counted[k].handed_on)(P, a1, a2);
}

const ProcEntry replacements[] = {counting<0>, counting<1>, counting<2>, counting<3>, counting<4>, counting<5>};

Word plexa_progstart = 0;

Word progstart(Word* P, Word a1, Word a2)
{
    Word status = word::entry_of(plexa_progstart)(P, a1, a2);
    Frame<4> F(P);
    for (const Counted& c : counted) {
        if (!c.replaced) continue;
        F.callg(slot::writefmt, "%s %n "_ps, c.packed_name, c.calls);
    }
    F.callg(slot::wrnewline);
    return status;
}

bool named(const char* list, const char* name)
{
    const std::string names = std::string(",") + list + ",";
    return names.find(std::string(",") + name + ",") != std::string::npos;
}

}  // namespace

extern "C" {

const Word gvecupb = 1000;
const Word stackupb = 10000;

void initsections(Word* G)
{
    BLIB(G);
    plexa(G);
    DLIB(G);
    const char* list = std::getenv("PLEXA_COUNTED");
    for (int k = 0; k < 6; ++k) {
        Counted& c = counted[k];
        c.replaced = list == nullptr || named(list, c.name);
        if (!c.replaced) continue;
        c.handed_on = G[c.slot];
        G[c.slot] = word::procedure_value(replacements[k]);
    }
    plexa_progstart = G[slot::progstart];
    G[slot::progstart] = word::procedure_value(progstart);
}
}
