// SPDX-License-Identifier: MIT
// Writes three console lines and then dies as its argument says:
//   "segv"            a %s of an address outside memory, on the root coroutine;
//   "segv coroutine"  the same inside a coroutine, on its small machine stack;
//   "abort"           abort();
//   "raise N"         signal N sent to itself.
#include <signal.h>

#include <cstdlib>
#include <string>

#include "word/packed.h"
#include "word/section.h"
#include "word/slots.h"
#include "word/sysops.h"

namespace {

// 4 GiB above the start of word memory: beyond what a small run has committed of the word
// heap on a 64-bit host, the last bytes of the address space on a 32-bit one.
constexpr Word outside_memory = 0x3FFFFFFF;

Word write_outside(Word* P, Word, Word)
{
    Frame<8> F(P);
    return F.callg(slot::writefmt, "%s\n"_ps, outside_memory);
}

Word progstart(Word* P, Word, Word)
{
    Frame<8> F(P);
    Word s = F.callg(slot::sys, op::getparms);
    std::string args(reinterpret_cast<const char*>(&word::byte(s, 1)), word::length(s));
    for (Word i = 1; i <= 3; ++i) F.callg(slot::writefmt, "line %n before the end\n"_ps, i);
    if (args == "segv") F.call(write_outside, 0);
    if (args == "segv coroutine") {
        F[4] = F.callg(slot::createco, word::procedure_value(write_outside), 500);
        F.callg(slot::callco, F[4], 0);
    }
    if (args == "abort") std::abort();
    if (args.rfind("raise ", 0) == 0) raise(std::stoi(args.substr(6)));
    F.callg(slot::writefmt, "still running\n"_ps);
    return 0;
}

const SlotBinding procedures[] = {{slot::progstart, progstart}};

}  // namespace

WORD_ONE_SECTION_PROGRAM(flush_points_crash, procedures)
