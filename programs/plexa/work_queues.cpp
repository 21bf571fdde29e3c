// SPDX-License-Identifier: MIT
// Node work queues: a node handles one message at a time, and later arrivals wait first
// come first served. work_queue_steps.h describes a node's work-queue word and holds the
// inline paths of claimnode and releasenode.
#include "word/packed.h"
#include "work_queue_steps.h"

namespace netsim {
namespace {

using plexa_slot::simclock;
using work_queue::busy;
using work_queue::idle;
using work_queue::link;
using work_queue::queue_word;
using work_queue::waiter;

// sysabort's code for an internal fault of the program.
constexpr Word internal_fault = 999;

// A diagnostic aid that a run does not call.
Word dumpqueue(Word* P, Word n, Word)
{
    enum { entry = 4 };
    Frame<5> F(P);
    Word w = queue_word(n);
    if (w == idle || w == busy) return F.callg(slot::writefmt, "wkq for node %n: %n\n"_ps, n, w);
    F.callg(slot::writefmt, "wkq for node %n:"_ps, n);
    for (F[entry] = w; F[entry] != 0; F[entry] = word::at(F[entry])[link])
        F.callg(slot::writefmt, " %n"_ps, word::at(F[entry])[waiter]);
    return F.callg(slot::wrnewline);
}

}  // namespace

// Returns when the running message holds node n; the entry lies in this frame, which stays
// put while the message waits.
Word claimnode(Word* P, Word n, Word)
{
    enum { entry = 4 };
    Frame<6> F(P);
    Word& w = queue_word(n);
    if (w == idle) {
        w = busy;
        if (tracing()) F.callg(slot::writefmt, "%i8: node %i4: node not busy\n"_ps, G(simclock), n);
        return 0;
    }
    if (tracing())
        F.callg(slot::writefmt, "%i8: node %i4: busy so appending message to end of work queue\n"_ps, G(simclock), n);
    F[entry + link] = 0;
    F[entry + waiter] = running();
    if (w == busy) {
        w = F.address(entry);
    } else {
        Word last = w;
        while (word::at(last)[link] != 0) last = word::at(last)[link];
        word::at(last)[link] = F.address(entry);
    }
    transfer::cowait(F, 0);
    return 0;
}

// Hands node n to the first waiting message, which runs until it sleeps before this
// returns, or marks the node idle.
Word releasenode(Word* P, Word n, Word)
{
    Frame<4> F(P);
    Word& w = queue_word(n);
    if (w == idle) {
        // Only the holder releases a node, so this is a fault of the program itself. When
        // sysabort returns there is nobody to hand the node to: it stays idle.
        F.callg(slot::sysabort, internal_fault);
        return 0;
    }
    if (w == busy) {
        w = idle;
        return 0;
    }
    Word* first = word::at(w);
    w = first[link] != 0 ? first[link] : busy;
    transfer::callco(F, first[waiter], 0);
    return 0;
}

const Word claimnode_value = word::procedure_value(claimnode);
const Word releasenode_value = word::procedure_value(releasenode);

namespace {

const SlotBinding procedures[] = {
    {plexa_slot::dumpqueue, dumpqueue},
    {plexa_slot::claimnode, claimnode},
    {plexa_slot::releasenode, releasenode},
};

}  // namespace

const SlotTable work_queue_table = procedures;

}  // namespace netsim
