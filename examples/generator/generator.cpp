// SPDX-License-Identifier: MIT
// generator: a coroutine yields the primes up to a limit, one at a time, and the root
// coroutine, its consumer, prints them as they come.
//
// The producer is an ordinary procedure run as a coroutine's body: each cowait hands one
// prime back to the callco that is waiting for it, and its return (0) says there are no more.
#include "word/packed.h"
#include "word/section.h"
#include "word/slots.h"

namespace {

// The producer's stack: its own frame, and above it the frame of cowait (a few words); it
// calls nothing else. The library keeps the coroutine's control block in 6 more words.
constexpr Word producer_stack_words = 50;

// The body: called with the limit by the first callco, it yields each prime up to it.
Word primes(Word* P, Word limit, Word)
{
    enum { n = 4, d = 5 };  // word 3 is the limit
    Frame<6> F(P);
    // n counts up to the limit and never past it, so the largest word as a limit still ends.
    for (F[n] = 1; F[n] < limit;) {
        ++F[n];
        for (F[d] = 2; F[d] <= F[n] / F[d] && F[n] % F[d] != 0; ++F[d]) {
        }
        if (F[d] > F[n] / F[d]) F.callg(slot::cowait, F[n]);  // no divisor up to its root: a prime
    }
    return 0;  // no more: the consumer's callco answers 0
}

Word progstart(Word* P, Word, Word)
{
    enum { argv = 4, argv_upb = 9, limit = 14, co = 15, p = 16, count = 17 };
    Frame<18> F(P);

    // 1. The limit: one number, required (/A), converted by rdargs itself (/N).
    if (F.callg(slot::rdargs, "limit/A/N"_ps, F.address(argv), argv_upb) == 0) {
        F.callg(slot::writefmt, "generator: give the limit as a number, as in: generator 30\n"_ps);
        return 1;
    }
    F[limit] = *word::at(F[argv + 0]);  // a /N key's word is the address of its number

    // 2. The producer: created waiting, started by the first callco.
    F[co] = F.callg(slot::createco, word::procedure_value(primes), producer_stack_words);
    if (F[co] == 0) {
        F.callg(slot::writefmt, "generator: no memory for the coroutine\n"_ps);
        return 1;
    }

    // 3. Take the primes until the body returns 0.
    F[count] = 0;
    for (F[p] = F.callg(slot::callco, F[co], F[limit]); F[p] != 0; F[p] = F.callg(slot::callco, F[co], 0)) {
        F.callg(slot::writefmt, F[count] == 0 ? "%n"_ps : " %n"_ps, F[p]);
        ++F[count];
    }
    F.callg(slot::writefmt, "%s%n prime%-%ps up to %n\n"_ps, F[count] == 0 ? ""_ps : "\n"_ps, F[count], F[limit]);

    // 4. Its body has returned, so it waits again and may be deleted.
    F.callg(slot::deleteco, F[co]);
    return 0;
}

const SlotBinding procedures[] = {
    {slot::progstart, progstart},
};

}  // namespace

extern "C" void generator(Word* G) { bind_slots(G, SlotTable(procedures)); }
