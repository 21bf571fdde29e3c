// SPDX-License-Identifier: MIT
// Vector allocation: allocvec, freevec and the private copies of packed strings.
#include "blib_tables.h"
#include "word/library_reports.h"
#include "word/packed.h"
#include "word/slots.h"
#include "word/sysops.h"

namespace {

// Vectors are obtained and released through sys, while the string procedures reach allocvec and
// freevec through their global slots, so whatever those slots hold serves strings too.
Word allocvec(Word* P, Word upb, Word)
{
    Frame<4> F(P);
    return F.callg(slot::sys, op::allocwords, upb);
}

Word freevec(Word* P, Word v, Word)
{
    Frame<4> F(P);
    // Freeing 0 does nothing, so a failed allocation's result may be passed here.
    if (v == 0) return 0;
    Word r = F.callg(slot::sys, op::freewords, v);
    if (r != 0) return r;
    return word::report_and_abort(F, abort_code::misuse, "BLIB: co=%n: freevec failure, ptr=%n\n"_ps,
                                  G(slot::currco), v);
}

Word freestring(Word* P, Word v, Word)
{
    Frame<4> F(P);
    return F.callg(slot::freevec, v);
}

Word dupstring(Word* P, Word s, Word)
{
    Frame<4> F(P);
    Word n = word::length(s);
    // The upper bound counts the length byte: 4 characters need 5 bytes, so 4 / 4 = 1 gives words
    // 0 and 1.
    Word v = F.callg(slot::allocvec, n / 4);
    if (v == 0) return 0;
    // Starting at 0 copies the length byte too.
    for (Word i = 0; i <= n; ++i) word::byte(v, i) = word::byte(s, i);
    return v;
}

const SlotBinding procedures[] = {
    {slot::allocvec, allocvec},
    {slot::freevec, freevec},
    {slot::freestring, freestring},
    {slot::dupstring, dupstring},
};

}  // namespace

const SlotTable blib::alloc_table = procedures;
