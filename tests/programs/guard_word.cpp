// SPDX-License-Identifier: MIT
// Faults inside a created coroutine that the runtime must name: "guard" overwrites the
// guard word at the bottom of the coroutine's machine stack, as an overflow by host code
// that checks nothing would, and then has the coroutine deleted; "unset" calls through an
// unset global from inside the coroutine; "spawned" does the same in a coroutine that a
// procedure of its own starts with spawnco.
#include "word/internal/coroutine_machine.h"
#include "word/packed.h"
#include "word/section.h"
#include "word/slots.h"
#include "word/sysops.h"

namespace {

constexpr int unset_slot = 777;

Word overwrite_guard(Word* P, Word, Word)
{
    Frame<4> F(P);
    *machine_header(G(slot::currco))->stack_low = 0;
    return F.callg(slot::cowait, 0);
}

Word call_unset(Word* P, Word, Word)
{
    Frame<4> F(P);
    return F.callg(unset_slot);
}

Word start_worker(Word* P, Word, Word)
{
    Frame<4> F(P);
    return F.callg(slot::spawnco, word::procedure_value(call_unset), 0, 200);
}

Word progstart(Word* P, Word, Word)
{
    Frame<8> F(P);
    Word arguments = F.callg(slot::sys, op::getparms);
    if (word::length(arguments) > 0 && word::byte(arguments, 1) == 's') return F.call(start_worker);
    bool guard = word::length(arguments) > 0 && word::byte(arguments, 1) == 'g';
    ProcEntry body = guard ? overwrite_guard : call_unset;
    F[4] = F.callg(slot::createco, word::procedure_value(body), 200);
    F.callg(slot::writefmt, "coroutine %n made\n"_ps, F[4]);
    F.callg(slot::callco, F[4], 0);
    F.callg(slot::deleteco, F[4]);
    F.callg(slot::writefmt, "not reached\n"_ps);
    return 0;
}

const SlotBinding procedures[] = {{slot::progstart, progstart}};

}  // namespace

WORD_ONE_SECTION_PROGRAM(guard_word, procedures)
