// SPDX-License-Identifier: MIT
// Stops, for a debugger, in `halt` with coroutines in every state: the root and one
// coroutine waiting for their callees, one running, one suspended three calls deep and one
// never called. The coroutines are kept in globals 200 to 203, and the root in 204, so that
// a debugger finds them.
#include "word/packed.h"
#include "word/section.h"
#include "word/slots.h"

namespace {

enum : int { deep_co = 200, fresh_co = 201, caller_co = 202, running_co = 203, root_co = 204 };

// Each level keeps a local (its depth times 100) and the deepest waits.
Word descend(Word* P, Word depth, Word tag)
{
    Frame<6> F(P);
    F[5] = depth * 100;
    if (depth == 0) return F.callg(slot::cowait, tag);
    return F.call(descend, depth - 1, tag) + F[5];
}

Word deep_body(Word* P, Word depth, Word)
{
    Frame<5> F(P);
    return F.call(descend, depth, 77);
}

Word idle_body(Word* P, Word v, Word)
{
    Frame<4> F(P);
    return v;
}

Word caller_body(Word* P, Word v, Word)
{
    Frame<6> F(P);
    F[5] = F.callg(slot::callco, G(running_co), v + 1);
    return F[5];
}

// Where the debugger stops: its arguments are a packed string and a vector.
[[gnu::noinline]] Word halt(Word* P, Word message, Word numbers)
{
    Frame<5> F(P);
    F.callg(slot::writefmt, "%s %n\n"_ps, message, word::at(numbers)[4]);
    return numbers;
}

// Its vector of five numbers lies in its own frame, words 6 to 10.
Word running_body(Word* P, Word v, Word)
{
    Frame<11> F(P);
    F[4] = v;
    F[5] = 0;
    for (int i = 0; i < 5; ++i) F[6 + i] = 10 * (i + 1);
    F.call(halt, "halted here"_ps, F.address(6));
    return F[4] * 2;
}

Word progstart(Word* P, Word, Word)
{
    Frame<6> F(P);
    G(root_co) = G(slot::currco);
    G(deep_co) = F.callg(slot::createco, word::procedure_value(deep_body), 200);
    F.callg(slot::callco, G(deep_co), 3);
    G(fresh_co) = F.callg(slot::createco, word::procedure_value(idle_body), 100);
    G(caller_co) = F.callg(slot::createco, word::procedure_value(caller_body), 300);
    G(running_co) = F.callg(slot::createco, word::procedure_value(running_body), 400);
    F[5] = F.callg(slot::callco, G(caller_co), 5);
    F.callg(slot::writefmt, "callco answered %n\n"_ps, F[5]);
    for (int co = running_co; co >= deep_co; --co) F.callg(slot::deleteco, G(co));
    return 0;
}

const SlotBinding procedures[] = {{slot::progstart, progstart}};

}  // namespace

WORD_ONE_SECTION_PROGRAM(gdb_word_commands, procedures)
