// SPDX-License-Identifier: MIT
// A call with a C string where writefmt wants a packed string: it must not build, while the
// same call with the packed literal (AS_PACKED) does.
#include "word/call.h"
#include "word/packed.h"
#include "word/slots.h"

Word greet(Word* P, Word, Word)
{
    Frame<4> F(P);
#ifdef AS_PACKED
    F.callg(slot::writefmt, "Hello, world!\n"_ps);
#else
    F.callg(slot::writefmt, "Hello, world!\n");
#endif
    return 0;
}
