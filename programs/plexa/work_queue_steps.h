// SPDX-License-Identifier: MIT
// The inline paths of claimnode and releasenode that messagebody takes while their slots
// hold the section's own procedures.
//
// A node's work-queue word is 0 when the node is idle, -1 when it is busy with nobody
// waiting, and otherwise the word address of the first work-queue entry: two words in the
// frame of the waiting message, word 0 the link to the next entry (0 at the end), word 1
// the waiting coroutine.
//
// work_queue::claim(F, n) and work_queue::release(F, n) do what calls of the slots
// claimnode and releasenode from frame F do. The common cases need no word frame: a claim
// of an idle node without a trace line, a release with nobody waiting, and the hand-over to
// the first waiting message, whose switch records F as the frame this coroutine resumes at.
// The others call the section's procedure, and once a program has replaced a slot every
// call goes through it.
#pragma once

#include "plexa_section.h"
#include "word/slot_holds_own.h"

namespace netsim {
namespace work_queue {

constexpr int link = 0, waiter = 1;
constexpr Word idle = 0;
constexpr Word busy = -1;

inline Word& queue_word(Word n) { return word::at(G(plexa_slot::workqueues))[n]; }

template <int Size, Checks C>
[[gnu::always_inline]] inline void claim(const Frame<Size, C>& F, Word n)
{
    if (slot_holds_own(plexa_slot::claimnode, claimnode_value)) [[likely]] {
        Word& w = queue_word(n);
        if (w == idle && !tracing()) [[likely]] {
            w = busy;
            return;
        }
        F.call(claimnode, n);
        return;
    }
    F.callg(plexa_slot::claimnode, n);
}

template <int Size, Checks C>
[[gnu::always_inline]] inline void release(const Frame<Size, C>& F, Word n)
{
    if (slot_holds_own(plexa_slot::releasenode, releasenode_value)) [[likely]] {
        Word& w = queue_word(n);
        if (w == busy) {
            w = idle;
            return;
        }
        if (w != idle) [[likely]] {
            Word* first = word::at(w);
            w = first[link] != 0 ? first[link] : busy;
            transfer::callco(F, first[waiter], 0);
            return;
        }
        F.call(releasenode, n);
        return;
    }
    F.callg(plexa_slot::releasenode, n);
}

}  // namespace work_queue
}  // namespace netsim
