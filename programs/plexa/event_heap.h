// SPDX-License-Identifier: MIT
// The event queue's heap walk on host pointers, and the inline paths of addevent and
// takeevent that the section's hot code takes while the slots hold the section's own
// procedures.
//
// The queue is a 1-based binary min-heap. Heap position i is words 2i (a copy of the
// record's wake-up time, the key) and 2i+1 (the record) of the queue's vector; the walk
// moves a position's two words as one 8-byte unit and compares keys only, so it never waits
// for a record in some coroutine's stack. An event record is two words in the frame of the
// coroutine that sleeps on it: word 0 the wake-up time, word 1 the coroutine. There is no
// second key, so the order of events with equal times is fixed by the exact steps of the
// walk, which are those of siftup and siftdown.
//
// events::add(F, ev) and events::take(F) do what calls of the slots addevent and takeevent
// from frame F do, without a word frame while the slots hold the section's own procedures;
// once a program has replaced addevent, takeevent, siftup or siftdown, the call of that slot
// is made through it, so the replacement sees every call the section's procedures make.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "plexa_section.h"
#include "word/slot_holds_own.h"

namespace netsim {
namespace events {

constexpr int wakeup = 0, sleeper = 1;

inline Word* heap() { return word::at(G(plexa_slot::eventheap)); }
inline Word time_of(Word ev) { return word::at(ev)[wakeup]; }

// Indices are host sizes, so that no index is sign-extended inside the walk.
inline Word key_at(const Word* h, std::size_t i) { return h[2 * i]; }
inline void move_position(Word* h, std::size_t to, std::size_t from)
{
    std::uint64_t pair;
    std::memcpy(&pair, h + 2 * from, sizeof pair);
    std::memcpy(h + 2 * to, &pair, sizeof pair);
}
inline void store_position(Word* h, std::size_t i, Word key, Word ev)
{
    const Word pair[2] = {key, ev};
    std::memcpy(h + 2 * i, pair, sizeof pair);
}

// siftup's walk: places ev, whose wake-up time is t, at position i or above; on its way up
// it stops below a parent of equal time.
[[gnu::always_inline]] inline void sift_up(Word* h, Word ev, Word t, std::size_t i)
{
    for (;;) {
        std::size_t p = i / 2;
        if (p == 0 || key_at(h, p) <= t) break;
        move_position(h, i, p);
        i = p;
    }
    store_position(h, i, t, ev);
}
[[gnu::always_inline]] inline void sift_up(Word* h, Word ev, std::size_t i) { sift_up(h, ev, time_of(ev), i); }

// siftdown's first part: the hole at i travels down to a leaf along the earlier child (the
// left one on equal times) of the count positions; answers the leaf, where siftdown then
// sifts its record up.
[[gnu::always_inline]] inline std::size_t hole_to_leaf(Word* h, std::size_t count, std::size_t i)
{
    Word* hole = h + 2 * i;
    for (;;) {
        std::size_t j = 2 * i;
        if (j >= count) {
            // At most a last child without a sibling.
            if (j == count) {
                std::memcpy(hole, h + 2 * j, 2 * sizeof(Word));
                i = j;
            }
            return i;
        }
        Word* child = h + 2 * j;
        // The four grandchildren's keys lie in one or two cache lines: fetch them while
        // this level is compared (a prefetch past the vector's end is harmless).
        __builtin_prefetch(child + 2 * j);
        // Which child is earlier is a coin toss the branch predictor loses: add the
        // comparison instead of branching on it.
        std::size_t right = child[2] < child[0];
        j += right;
        child += 2 * right;
        std::memcpy(hole, child, 2 * sizeof(Word));
        hole = child;
        i = j;
    }
}

inline bool own_siftup() { return slot_holds_own(plexa_slot::siftup, siftup_value); }
inline bool own_siftdown() { return slot_holds_own(plexa_slot::siftdown, siftdown_value); }

// The call of siftup from frame F: the walk itself while the slot holds the section's own.
// A caller that holds ev's wake-up time t (its key in the heap) spares the walk the record.
template <int Size, Checks C>
[[gnu::always_inline]] inline void call_siftup(const Frame<Size, C>& F, Word* h, Word ev, Word t, std::size_t i)
{
    if (own_siftup()) [[likely]]
        sift_up(h, ev, t, i);
    else
        F.callg(plexa_slot::siftup, ev, static_cast<Word>(i));
}
template <int Size, Checks C>
[[gnu::always_inline]] inline void call_siftup(const Frame<Size, C>& F, Word* h, Word ev, std::size_t i)
{
    call_siftup(F, h, ev, time_of(ev), i);
}

// What resuming the coroutine of an event record reads first lies in four or five cache
// lines of its stack block: the record, the control block and the machine header below it,
// and the top of its suspended machine stack, which lie at the same distances from the
// record for every coroutine of one body suspended in the same place. The distances of the
// coroutine resumed last are taken for those of the next, so that its lines can be fetched
// while a whole message is processed; a wrong guess (the deadline's coroutine) costs
// nothing but fetches that go unused.
struct ResumeLines {
    std::ptrdiff_t control_block = 0, stack = 0;
};
inline ResumeLines resume_lines;

// Called by the event loop once co, the coroutine of ev, has run and suspended again, while
// its header is still at hand: a message sleeps on the same record each time. The record
// itself is not read again: a coroutine that sleeps no more has left the frame it lay in.
inline void note_resume_lines(Word ev, Word co)
{
    const char* record = reinterpret_cast<const char*>(word::at(ev));
    const char* control_block = reinterpret_cast<const char*>(word::at(co));
    resume_lines = {control_block - record, static_cast<const char*>(machine_header(co)->saved_sp) - record};
}

// Inlined always: gcc takes a function that only prefetches for one without effects, and a
// call of it that is not inlined early is dropped whole.
[[gnu::always_inline]] inline void prefetch_resume_lines(Word ev)
{
    const char* record = reinterpret_cast<const char*>(word::at(ev));
    const char* control_block = record + resume_lines.control_block;
    __builtin_prefetch(record);
    __builtin_prefetch(control_block);
    // The header ends at the control block and may reach over two lines below it.
    __builtin_prefetch(control_block - sizeof(CoroutineMachine) / 2);
    __builtin_prefetch(control_block - sizeof(CoroutineMachine));
    __builtin_prefetch(record + resume_lines.stack);
}

// The steps of the section's addevent and takeevent, which their procedures and the inline
// paths below share.
namespace steps {

// The heap never holds more than one event per coroutine, nodecount + 1 in all, for which
// its vector has room (event_queue_upb), so nothing here checks for room.
template <int Size, Checks C>
[[gnu::always_inline]] inline void add(const Frame<Size, C>& F, Word ev)
{
    Word count = G(plexa_slot::eventcount) += 1;
    call_siftup(F, heap(), ev, static_cast<std::size_t>(count));
}

template <int Size, Checks C>
[[gnu::always_inline]] inline Word take(const Frame<Size, C>& F)
{
    const Word count = G(plexa_slot::eventcount);
    if (count <= 0) return 0;
    Word* h = heap();
    const std::size_t n = static_cast<std::size_t>(count);
    Word top = h[2 * 1 + 1];
    Word last = h[2 * n + 1];
    // last's wake-up time is its key: the walk needs nothing from its record.
    Word last_time = key_at(h, n);
    // The records lie in the coroutines' stacks, far apart: start fetching what comes next
    // while the heap is walked. The event loop reads this record and resumes its coroutine;
    // the next top is one of the two children, whose coroutines' lines are fetched a whole
    // message ahead.
    __builtin_prefetch(word::at(word::at(top)[sleeper]));
    for (std::size_t k = 2; k <= 3 && k <= n; ++k) prefetch_resume_lines(h[2 * k + 1]);
    G(plexa_slot::eventcount) = count - 1;
    if (own_siftdown()) [[likely]]
        call_siftup(F, h, last, last_time, hole_to_leaf(h, n - 1, 1));
    else
        F.callg(plexa_slot::siftdown, last, 1);
    return top;
}

}  // namespace steps

template <int Size, Checks C>
[[gnu::always_inline]] inline void add(const Frame<Size, C>& F, Word ev)
{
    if (slot_holds_own(plexa_slot::addevent, addevent_value)) [[likely]]
        steps::add(F, ev);
    else
        F.callg(plexa_slot::addevent, ev);
}

// The earliest event, taken from the queue, or 0 when it is empty.
template <int Size, Checks C>
[[gnu::always_inline]] inline Word take(const Frame<Size, C>& F)
{
    if (slot_holds_own(plexa_slot::takeevent, takeevent_value)) [[likely]]
        return steps::take(F);
    return F.callg(plexa_slot::takeevent);
}

// sleepfor's steps in the frame F of its caller, whose words Record and Record + 1 are the
// event record; that frame stays put while the coroutine sleeps, and the event loop takes
// the record from the queue before it resumes the coroutine.
template <int Record, int Size, Checks C>
[[gnu::always_inline]] inline void sleep(const Frame<Size, C>& F, Word d)
{
    F[Record + wakeup] = wrapping_add(G(plexa_slot::simclock), d);
    F[Record + sleeper] = running();
    add(F, F.address(Record));
    transfer::cowait(F, 0);
}

}  // namespace events
}  // namespace netsim
