// SPDX-License-Identifier: MIT
// What the files of the plexa section share: the procedures one file calls in another
// directly, the tables of global procedures that the initialiser walks, and small helpers.
#pragma once

#include "plexa_slots.h"
#include "word/section.h"
#include "word/transfers.h"

namespace netsim {

// Every coroutine of the program gets a word stack of this many words.
constexpr Word coroutine_stack_words = 200;

constexpr Word largest_word = 2147483647;

// Sums of times and of generator values wrap as 32-bit words do.
inline Word wrapping_add(Word a, Word b) { return static_cast<Word>(static_cast<UWord>(a) + static_cast<UWord>(b)); }

inline Word running() { return G(slot::currco); }
inline bool tracing() { return G(plexa_slot::traceflag) != 0; }

// The upper bound of the event queue's vector for n nodes, two words for each of its n + 1
// positions after two unused ones; past the largest word it is -1, which allocvec refuses.
inline Word event_queue_upb(Word n) { return n < (largest_word - 3) / 2 ? 2 * n + 3 : -1; }

Word sleepfor(Word* P, Word d, Word);
Word addevent(Word* P, Word ev, Word);
Word takeevent(Word* P, Word, Word);
Word siftup(Word* P, Word ev, Word i);
Word siftdown(Word* P, Word ev, Word i);
Word claimnode(Word* P, Word n, Word);
Word releasenode(Word* P, Word n, Word);
// Their procedure values, which the inline paths compare with the slots, worked out once.
extern const Word addevent_value, takeevent_value, siftup_value, siftdown_value, claimnode_value, releasenode_value;
Word deadlinebody(Word* P, Word, Word);
Word messagebody(Word* P, Word n, Word);
Word seedrandom(Word* P, Word seed, Word);
Word freerandom(Word* P, Word, Word);

// progstart's first step: reads the command line into the section's globals and the seed
// cell; FALSE when the run must not go on (a message has been written), answered when the
// command line asked for the key string ("?"), the usage or the version and got it.
constexpr Word answered = 1;
Word readarguments(Word* P, Word seedcell, Word);

extern const SlotTable random_table;
extern const SlotTable event_queue_table;
extern const SlotTable work_queue_table;
extern const SlotTable message_table;
extern const SlotTable run_table;

}  // namespace netsim
