// SPDX-License-Identifier: MIT
// Peek and poke: single words of word memory by byte address.
#include <cstring>

#include "host_ops.h"
#include "word/slots.h"
#include "word_memory.h"

namespace host_ops {

// Peek and poke take byte addresses in word memory; anything else is refused: peek
// answers 0 and poke stores nothing, and both set result2 to -1.
Word peekword(Word* P, Word* G)
{
    unsigned char* p = word::byte_at(sys_arg(P, 1));
    if (!word_memory::readable(p, 4)) {
        G[slot::result2] = -1;
        return 0;
    }
    Word w;
    std::memcpy(&w, p, 4);
    return w;
}

Word pokeword(Word* P, Word* G)
{
    unsigned char* p = word::byte_at(sys_arg(P, 1));
    if (!word_memory::writable(p, 4)) {
        G[slot::result2] = -1;
        return 0;
    }
    Word w = sys_arg(P, 2);
    std::memcpy(p, &w, 4);
    return 0;
}

}  // namespace host_ops
