// SPDX-License-Identifier: MIT
// The event queue: a 1-based binary min-heap of event records on their wake-up time.
//
// An event record is two words in the frame of the coroutine that sleeps on it: word 0
// the wake-up time, word 1 the coroutine. There is no second key, so the order of events
// with equal times is fixed by the exact steps of siftup and siftdown below.
//
// Each heap position i is two words of the queue's vector: word 2i a copy of the record's
// wake-up time, word 2i+1 the record. The walk compares the copies only, so it never waits
// for a record in some coroutine's stack; the record's own time does not change while it
// is queued.
#include "plexa_section.h"
#include "word/packed.h"

namespace netsim {
namespace {

using plexa_slot::eventcount;
using plexa_slot::eventheap;
using plexa_slot::simclock;

constexpr int wakeup = 0, sleeper = 1;

inline Word* heap() { return word::at(G(eventheap)); }
inline Word time_of(Word ev) { return word::at(ev)[wakeup]; }
inline Word& key_at(Word* h, Word i) { return h[2 * i]; }
inline Word& event_at(Word* h, Word i) { return h[2 * i + 1]; }

// Places ev at position i or above; on its way up it stops below a parent of equal time.
Word siftup(Word* P, Word ev, Word i)
{
    Frame<5> F(P);
    Word* h = heap();
    Word t = time_of(ev);
    for (;;) {
        Word p = i / 2;
        if (p == 0 || key_at(h, p) <= t) {
            key_at(h, i) = t;
            event_at(h, i) = ev;
            return 0;
        }
        key_at(h, i) = key_at(h, p);
        event_at(h, i) = event_at(h, p);
        i = p;
    }
}

// Refills the hole at i: the hole travels down to a leaf along the earlier child (the left
// one on equal times) without looking at ev, and ev is then sifted up from there.
Word siftdown(Word* P, Word ev, Word i)
{
    Frame<5> F(P);
    Word* h = heap();
    const Word count = G(eventcount);
    for (;;) {
        Word j = 2 * i;
        if (j > count) return F.call(siftup, ev, i);
        // The four grandchildren's keys lie in one or two cache lines: fetch them while
        // this level is compared.
        if (2 * j <= count) __builtin_prefetch(&key_at(h, 2 * j));
        // Which child is earlier is a coin toss the branch predictor loses: add the
        // comparison instead of branching on it.
        if (j < count) j += key_at(h, j + 1) < key_at(h, j);
        key_at(h, i) = key_at(h, j);
        event_at(h, i) = event_at(h, j);
        i = j;
    }
}

// The heap never holds more than one event per coroutine, nodecount + 1 in all, for which
// its vector has room (event_queue_upb), so nothing here checks for room.
Word addevent(Word* P, Word ev, Word)
{
    Frame<4> F(P);
    G(eventcount) += 1;
    return F.call(siftup, ev, G(eventcount));
}

// A diagnostic aid that a run does not call: the wake-up times in position order.
Word dumpevents(Word* P, Word, Word)
{
    enum { i = 3 };
    Frame<4> F(P);
    for (F[i] = 1; F[i] <= G(eventcount); ++F[i]) F.callg(slot::writefmt, " %i4"_ps, key_at(heap(), F[i]));
    return F.callg(slot::wrnewline);
}

}  // namespace

Word takeevent(Word* P, Word, Word)
{
    Frame<3> F(P);
    if (G(eventcount) <= 0) return 0;
    Word* h = heap();
    const Word count = G(eventcount);
    Word top = event_at(h, 1);
    Word last = event_at(h, count);
    // The records lie in the coroutines' stacks, far apart: start fetching what comes next
    // while the heap is walked. siftup reads last's time at a leaf; the event loop reads
    // this record and resumes its coroutine; the next top is one of the two children.
    __builtin_prefetch(word::at(last));
    __builtin_prefetch(word::at(word::at(top)[sleeper]));
    for (Word k = 2; k <= 3 && k <= count; ++k) __builtin_prefetch(word::at(event_at(h, k)));
    G(eventcount) -= 1;
    F.call(siftdown, last, 1);
    return top;
}

// The record lies in this frame, which stays put while the coroutine sleeps; the event
// loop takes it from the queue before it resumes the coroutine.
Word sleepfor(Word* P, Word d, Word)
{
    enum { record = 4 };
    Frame<6> F(P);
    F[record + wakeup] = wrapping_add(G(simclock), d);
    F[record + sleeper] = running();
    F.call(addevent, F.address(record));
    transfer::cowait(F, 0);
    return 0;
}

namespace {

const SlotBinding procedures[] = {
    {plexa_slot::dumpevents, dumpevents}, {plexa_slot::addevent, addevent}, {plexa_slot::siftup, siftup},
    {plexa_slot::siftdown, siftdown},     {plexa_slot::takeevent, takeevent}, {plexa_slot::sleepfor, sleepfor},
};

}  // namespace

const SlotTable event_queue_table = procedures;

}  // namespace netsim
