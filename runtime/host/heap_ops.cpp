// SPDX-License-Identifier: MIT
// The word heap's operations: allocating and releasing vectors.
#include "host_ops.h"
#include "word_heap.h"

namespace host_ops {

Word allocwords(Word* P, Word*) { return word_heap::allocate(sys_arg(P, 1)); }

// The word heap refuses to release what it did not hand out; the caller reports it.
Word freewords(Word* P, Word*) { return word_heap::release(sys_arg(P, 1)) ? TRUE : FALSE; }

}  // namespace host_ops
