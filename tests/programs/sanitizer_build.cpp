// SPDX-License-Identifier: MIT
// Misuses word memory in the way its first argument names, for the sanitizer build to
// catch: "write-after-free", "read-after-free", "write-past-end N", "read-past-end N"
// (N the upper bound of the vector), "host-after-free" (the host reads a released vector
// for sys filewrite) and "call-deleted" (callco of a deleted coroutine). What it does is
// undefined in any other build; it says "not caught" if it gets to the end.
#include <string>

#include "word/packed.h"
#include "word/section.h"
#include "word/slots.h"
#include "word/sysops.h"

namespace {

Word body(Word* P, Word value, Word)
{
    Frame<4> F(P);
    return value;
}

Word progstart(Word* P, Word, Word)
{
    Frame<8> F(P);
    Word s = F.callg(slot::sys, op::getparms);
    std::string text(reinterpret_cast<const char*>(&word::byte(s, 1)), word::length(s));
    std::string mode = text.substr(0, text.find(' '));
    Word upb = text.find(' ') == std::string::npos ? 4 : std::stoi(text.substr(text.find(' ') + 1));

    Word v = F.callg(slot::allocvec, upb);
    for (Word i = 0; i <= upb; ++i) word::at(v)[i] = i;
    if (mode == "write-past-end") word::at(v)[upb + 1] = 7;
    if (mode == "read-past-end") F.callg(slot::writefmt, "%n\n"_ps, word::at(v)[upb + 1]);
    F.callg(slot::freevec, v);
    if (mode == "write-after-free") word::at(v)[0] = 7;
    if (mode == "read-after-free") F.callg(slot::writefmt, "%n\n"_ps, word::at(v)[upb]);
    if (mode == "host-after-free") {
        Word handle = F.callg(slot::sys, op::openoutput, "/dev/null"_ps);
        F.callg(slot::sys, op::filewrite, handle, v, 4 * (upb + 1));
        F.callg(slot::sys, op::closefile, handle);
    }
    if (mode == "call-deleted") {
        Word co = F.callg(slot::createco, word::procedure_value(body), 100);
        F.callg(slot::deleteco, co);
        F.callg(slot::callco, co, 1);
    }
    F.callg(slot::writefmt, "not caught\n"_ps);
    return 0;
}

const SlotBinding procedures[] = {{slot::progstart, progstart}};

}  // namespace

WORD_ONE_SECTION_PROGRAM(sanitizer_build, procedures)
