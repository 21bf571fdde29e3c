// SPDX-License-Identifier: MIT
// plexa: messages travelling through a network of numbered nodes. Each message is a
// coroutine; a node handles one message at a time and queues later arrivals; simulated
// time jumps from event to event, and the run ends at the first event after the stop time.
#include "event_heap.h"
#include "word/packed.h"

namespace netsim {
namespace {

using plexa_slot::deadlineco;
using plexa_slot::endtime;
using plexa_slot::eventcount;
using plexa_slot::eventheap;
using plexa_slot::maxproctime;
using plexa_slot::messagecos;
using plexa_slot::msgcount;
using plexa_slot::nodecount;
using plexa_slot::simclock;
using plexa_slot::workqueues;

inline Word* messages() { return word::at(G(messagecos)); }

// The exit status of a run that memory ran short for: it did not do what was asked.
constexpr Word no_memory_status = 20;

// The exit status of a run whose arguments were refused, the usual one of a usage error.
// It goes back as progstart's result like every other, so the runtime's closing line tells
// the console user too.
constexpr Word bad_arguments_status = 2;

// Gives back everything the run took. Before the coroutines were made, no messagecos word
// holds anything yet and is not looked at.
Word endrun(Word* P, Word made, Word)
{
    enum { i = 5 };
    Frame<6> F(P);
    if (made) {
        for (F[i] = G(nodecount); F[i] >= 1; --F[i])
            if (messages()[F[i]] != 0) F.callg(slot::deleteco, messages()[F[i]]);
    }
    if (G(messagecos) != 0) F.callg(slot::freevec, G(messagecos));
    if (G(workqueues) != 0) F.callg(slot::freevec, G(workqueues));
    if (G(eventheap) != 0) F.callg(slot::freevec, G(eventheap));
    if (G(deadlineco) != 0) F.callg(slot::deleteco, G(deadlineco));
    return F.call(freerandom);
}

// Makes the deadline coroutine and one coroutine per message, in node order, before any of
// them runs; answers how many messages have one. It stops at the first that cannot be made:
// a run without every message would report a count the network does not give. Without the
// deadline's coroutine the run is still right, only its trace line is missing.
Word makecoroutines(Word* P, Word, Word)
{
    enum { i = 3, co = 4 };
    Frame<5> F(P);
    G(deadlineco) = F.callg(slot::createco, word::procedure_value(deadlinebody), coroutine_stack_words);
    for (F[i] = 1; F[i] <= G(nodecount); ++F[i]) {
        F[co] = F.callg(slot::createco, word::procedure_value(messagebody), coroutine_stack_words);
        if (F[co] == 0) return F[i] - 1;
        messages()[F[i]] = F[co];
    }
    return G(nodecount);
}

// The run: the deadline's event is queued first, then each message claims its starting node
// and makes its first two draws; then every event up to the stop time is handled.
Word simulate(Word* P, Word, Word)
{
    enum { i = 3, ev = 4 };
    Frame<5> F(P);
    if (G(deadlineco) != 0) F.callg(slot::callco, G(deadlineco), 0);
    for (F[i] = 1; F[i] <= G(nodecount); ++F[i]) F.callg(slot::callco, messages()[F[i]], F[i]);
    for (;;) {
        F[ev] = events::take(F);
        if (F[ev] == 0) return 0;
        G(simclock) = word::at(F[ev])[events::wakeup];
        if (G(simclock) > G(endtime)) return 0;
        const Word co = word::at(F[ev])[events::sleeper];
        transfer::callco(F, co, 0);
        events::note_resume_lines(F[ev], co);
    }
}

Word progstart(Word* P, Word, Word)
{
    enum { seed = 4, made = 5 };
    Frame<6> F(P);
    F[seed] = 0;
    Word arguments = F.call(readarguments, F.address(seed));
    if (arguments == answered) return 0;
    if (!arguments) return bad_arguments_status;

    F.callg(slot::writefmt, "\nPlexa entered\n\n"_ps);
    F.callg(slot::writefmt, "Network nodes:       %n\n"_ps, G(nodecount));
    F.callg(slot::writefmt, "Stop time:           %n\n"_ps, G(endtime));
    F.callg(slot::writefmt, "Max processing time: %n\n"_ps, G(maxproctime));
    F.callg(slot::writefmt, "Random number seed:  %n\n"_ps, F[seed]);
    F.callg(slot::wrnewline);

    if (!F.call(seedrandom, F[seed])) {
        F.callg(slot::writefmt, "Can't initialise the random number generator\n"_ps);
        return no_memory_status;
    }

    G(deadlineco) = 0;
    Word nodes = G(nodecount);
    G(workqueues) = F.callg(slot::allocvec, nodes);
    G(eventheap) = F.callg(slot::allocvec, event_queue_upb(nodes));
    G(messagecos) = F.callg(slot::allocvec, nodes);
    if (G(workqueues) == 0 || G(eventheap) == 0 || G(messagecos) == 0) {
        F.callg(slot::writefmt, "Can't allocate space for the node work queues\n"_ps);
        F.call(endrun, FALSE);
        return no_memory_status;
    }
    for (Word i = 1; i <= nodes; ++i) {
        word::at(G(workqueues))[i] = 0;
        messages()[i] = 0;
    }

    G(eventcount) = 0;
    G(msgcount) = 0;
    G(simclock) = 0;
    F[made] = F.call(makecoroutines);
    if (F[made] < G(nodecount)) {
        F.callg(slot::writefmt, "Can't create the coroutines for %n messages: only %n could be made\n"_ps,
                G(nodecount), F[made]);
        F.call(endrun, TRUE);
        return no_memory_status;
    }
    if (tracing()) F.callg(slot::writefmt, "%i8: Starting simulation\n"_ps, G(simclock));
    F.call(simulate);
    if (tracing()) F.callg(slot::writefmt, "\nSimulation stopped\n\n"_ps);
    F.callg(slot::writefmt, "Messages processed: %n\n"_ps, G(msgcount));
    F.call(endrun, TRUE);
    return 0;
}

const SlotBinding procedures[] = {
    {slot::progstart, progstart},
};

}  // namespace

const SlotTable run_table = procedures;

}  // namespace netsim

// The section's initialiser: stores its procedures into their slots, nothing else.
extern "C" void plexa(Word* G)
{
    using namespace netsim;
    bind_slots(G, {run_table, random_table, event_queue_table, work_queue_table, message_table});
}
