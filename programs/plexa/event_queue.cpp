// SPDX-License-Identifier: MIT
// The event queue's procedures: word-level wrappers of the heap walk in event_heap.h for
// callers through the slots, and sleepfor, which queues the running coroutine's event.
#include "event_heap.h"
#include "word/packed.h"

namespace netsim {

using plexa_slot::eventcount;

Word siftup(Word* P, Word ev, Word i)
{
    Frame<5> F(P);
    events::sift_up(events::heap(), ev, static_cast<std::size_t>(i));
    return 0;
}

Word siftdown(Word* P, Word ev, Word i)
{
    Frame<5> F(P);
    Word* h = events::heap();
    const Word count = G(eventcount) > 0 ? G(eventcount) : 0;
    std::size_t leaf = events::hole_to_leaf(h, static_cast<std::size_t>(count), static_cast<std::size_t>(i));
    events::call_siftup(F, h, ev, leaf);
    return 0;
}

Word addevent(Word* P, Word ev, Word)
{
    Frame<4> F(P);
    events::steps::add(F, ev);
    return 0;
}

Word takeevent(Word* P, Word, Word)
{
    Frame<3> F(P);
    return events::steps::take(F);
}

Word sleepfor(Word* P, Word d, Word)
{
    enum { record = 4 };
    Frame<6> F(P);
    events::sleep<record>(F, d);
    return 0;
}

const Word addevent_value = word::procedure_value(addevent);
const Word takeevent_value = word::procedure_value(takeevent);
const Word siftup_value = word::procedure_value(siftup);
const Word siftdown_value = word::procedure_value(siftdown);

namespace {

// A diagnostic aid that a run does not call: the wake-up times in position order.
Word dumpevents(Word* P, Word, Word)
{
    enum { i = 3 };
    Frame<4> F(P);
    for (F[i] = 1; F[i] <= G(eventcount); ++F[i])
        F.callg(slot::writefmt, " %i4"_ps, events::key_at(events::heap(), static_cast<std::size_t>(F[i])));
    return F.callg(slot::wrnewline);
}

const SlotBinding procedures[] = {
    {plexa_slot::dumpevents, dumpevents}, {plexa_slot::addevent, addevent}, {plexa_slot::siftup, siftup},
    {plexa_slot::siftdown, siftdown},     {plexa_slot::takeevent, takeevent}, {plexa_slot::sleepfor, sleepfor},
};

}  // namespace

const SlotTable event_queue_table = procedures;

}  // namespace netsim
