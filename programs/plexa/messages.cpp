// SPDX-License-Identifier: MIT
// The coroutines of the simulation: one per message, and the deadline.
#include "event_heap.h"
#include "random_draw.h"
#include "word/packed.h"
#include "work_queue_steps.h"

namespace netsim {
namespace {

using plexa_slot::endtime;
using plexa_slot::maxproctime;
using plexa_slot::msgcount;
using plexa_slot::nodecount;
using plexa_slot::simclock;

}  // namespace

// Guarantees an event at the stop time and marks it in the trace; the event loop stops by
// itself at the first event after it.
Word deadlinebody(Word* P, Word, Word)
{
    Frame<4> F(P);
    F.call(sleepfor, G(endtime));
    if (tracing()) F.callg(slot::writefmt, "%i8: Stop time reached\n"_ps, G(simclock));
    return 0;
}

// A message, starting at node n: processed there for a random time, then sent to a random
// node, for ever. Exactly two draws per processing, the processing time first.
Word messagebody(Word* P, Word, Word)
{
    // The event record of each sleep lies in this frame, as sleepfor's would in its own.
    enum { node = 3, proc = 4, dest = 5, dist = 6, record = 7 };
    Frame<9> F(P);
    work_queue::claim(F, F[node]);
    for (;;) {
        F[proc] = drawrandom(G(maxproctime));
        F[dest] = drawrandom(G(nodecount)) + 1;
        F[dist] = F[node] > F[dest] ? F[node] - F[dest] : F[dest] - F[node];
        if (tracing())
            F.callg(slot::writefmt, "%i8: node %i4: processing message until %n\n"_ps, G(simclock), F[node],
                    wrapping_add(G(simclock), F[proc]));
        events::sleep<record>(F, F[proc]);
        G(msgcount) = wrapping_add(G(msgcount), 1);
        if (tracing()) F.callg(slot::writefmt, "%i8: node %i4: message processed\n"_ps, G(simclock), F[node]);
        work_queue::release(F, F[node]);
        if (tracing())
            F.callg(slot::writefmt, "%i8: node %i4: sending message to node %n to arrive at %n\n"_ps, G(simclock),
                    F[node], F[dest], wrapping_add(G(simclock), F[dist]));
        events::sleep<record>(F, F[dist]);
        F[node] = F[dest];
        if (tracing()) F.callg(slot::writefmt, "%i8: node %i4: message reached this node\n"_ps, G(simclock), F[node]);
        work_queue::claim(F, F[node]);
    }
}

namespace {

const SlotBinding procedures[] = {
    {plexa_slot::deadlinebody, deadlinebody},
    {plexa_slot::messagebody, messagebody},
};

}  // namespace

const SlotTable message_table = procedures;

}  // namespace netsim
