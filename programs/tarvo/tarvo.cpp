// SPDX-License-Identifier: MIT
// tarvo: numbers 1 to k and an end marker 0 travel from a source through a chain of n copy
// coroutines to a sink, each hand-over a rendezvous on a one-word channel; at the end a
// reaper coroutine deletes every coroutine of the chain. The run time is the measure.
#include "common/standard_options.h"
#include "tarvo_slots.h"
#include "word/packed.h"
#include "word/section.h"
#include "word/sysops.h"
#include "word/transfers.h"

namespace {

using tarvo_slot::feedco;
using tarvo_slot::reaperco;
using tarvo_slot::traceflag;

constexpr Word stack_words = 150;

// The exit status of a run whose arguments were refused, the usual one of a usage error.
constexpr Word bad_arguments_status = 2;

inline Word running() { return G(slot::currco); }
inline bool tracing() { return G(traceflag) != 0; }

// A channel is one word: 0, or the coroutine that waits at it. Each hand-over is a transfer
// taken inline (word/transfers.h) while the slots hold the library's own.
Word chanrecv(Word* P, Word chan, Word)
{
    TailFrame<4> F(P);
    Word* c = word::at(chan);
    if (Word waiting = *c) {
        *c = 0;
        return transfer::resumeco(F, waiting, running());
    }
    *c = running();
    return transfer::cowait(F, running());
}

// A sender that arrives first waits for the receiver to resume it with its own name.
[[gnu::noinline]] Word wait_for_receiver(Word* P, Word chan, Word v)
{
    Frame<5> F(P);
    *word::at(chan) = running();
    Word receiver = transfer::cowait(F, running());
    return transfer::callco(F, receiver, v);
}

Word chansend(Word* P, Word chan, Word v)
{
    TailFrame<5> F(P);
    Word* c = word::at(chan);
    if (Word waiting = *c) {
        *c = 0;
        return transfer::callco(F, waiting, v);
    }
    return wait_for_receiver(P, chan, v);
}

// Has the reaper delete the running coroutine; never returns.
Word retire(Word* P, Word, Word)
{
    Frame<3> F(P);
    return F.callg(slot::resumeco, G(reaperco), running());
}

Word sourcefn(Word* P, Word target, Word)
{
    enum { k = 4, channel = 5, i = 6 };
    Frame<7> F(P);
    F[k] = F.callg(slot::cowait, target);
    F[channel] = 0;
    F.callg(slot::callco, target, F.address(channel));
    if (tracing())
        F.callg(slot::writefmt, "sourcefn: co=%n out_chan_ptr=%n k=%n\n\n"_ps, running(), F.address(channel), F[k]);
    // i counts up to k and never past it, so a k of the largest word still ends.
    for (F[i] = 0; F[i] < F[k];) {
        ++F[i];
        if (tracing()) F.callg(slot::writefmt, "sourcefn: co=%n sending number %n\n"_ps, running(), F[i]);
        F.call(chansend, F.address(channel), F[i]);
    }
    if (tracing()) F.callg(slot::writefmt, "sourcefn: co=%n sending number %n\n"_ps, running(), 0);
    F.call(chansend, F.address(channel), 0);
    if (tracing()) F.callg(slot::writefmt, "sourcefn: co=%n dying\n"_ps, running());
    return F.call(retire);
}

Word copyfn(Word* P, Word target, Word)
{
    enum { in = 4, out = 5, v = 6 };
    Frame<7> F(P);
    F[out] = 0;
    F[in] = F.callg(slot::cowait, 0);
    F.callg(slot::callco, target, F.address(out));
    if (tracing())
        F.callg(slot::writefmt, "copyfn:   co=%n in_chan_ptr=%n out_chan_ptr=%n\n"_ps, running(), F[in], F.address(out));
    do {
        F[v] = F.call(chanrecv, F[in]);
        if (tracing()) F.callg(slot::writefmt, "copyfn:   co=%n copying number %n\n"_ps, running(), F[v]);
        F.call(chansend, F.address(out), F[v]);
    } while (F[v] != 0);
    if (tracing()) F.callg(slot::writefmt, "copyfn:   co=%n dying\n"_ps, running());
    return F.call(retire);
}

Word sinkfn(Word* P, Word in, Word)
{
    enum { v = 4 };
    Frame<5> F(P);
    if (tracing()) F.callg(slot::writefmt, "sinkfn:   co=%n in_chan_ptr=%n\n"_ps, running(), in);
    do {
        F[v] = F.call(chanrecv, in);
        if (tracing()) F.callg(slot::writefmt, "sinkfn:   co=%n recving number %n\n"_ps, running(), F[v]);
    } while (F[v] != 0);
    if (tracing()) F.callg(slot::writefmt, "sinkfn:   co=%n dying\n"_ps, running());
    return F.call(retire);
}

// The run cannot go on without every coroutine of the chain: say so, delete the ones made
// (each waits without a parent) and end with a failure status. The counts are unsigned:
// n + 3 coroutines need not fit a signed word.
Word give_up(const Frame<60>& F, UWord made, UWord wanted)
{
    F.callg(slot::writefmt, "Tarvo cannot create coroutine %u0 of %u0: no memory\n"_ps, made + 1, wanted);
    for (Word root = running(); G(slot::cochain) != root;) F.callg(slot::deleteco, G(slot::cochain));
    return 20;
}

// A value that begins with "-" and goes on with neither a digit nor "#" ("-x" or "--help";
// not "-12x", a number gone wrong, which leaves the default) was meant as a key: a key's
// name where a value belongs ("-k -t"), or a key tarvo does not know ("-x 5", which would
// give -k the text "-x" by position and run with 5 copies). Says so and answers false.
bool is_value(const Frame<60>& F, Word argv, Word key, Word name)
{
    Word text = word::at(argv)[key];
    if (text == 0 || word::length(text) < 2 || word::byte(text, 1) != '-') return true;
    Word c = word::byte(text, 2);
    if ((c >= '0' && c <= '9') || c == '#') return true;
    if (F.callg(slot::findkey, "-k,-n,-t/S"_ps, text) >= 0)
        F.callg(slot::writefmt, "Bad arguments for tarvo: %s has no value\n"_ps, name);
    else
        F.callg(slot::writefmt, "Bad arguments for tarvo: %s is not a key; the keys are -k, -n and -t\n"_ps, text);
    return false;
}

// Replaces the default in `into` by the value of the key in argv word `key` when that is
// a number; a value that is not one leaves the default. A number whose digits do not fit a
// word is refused with the key's range (a negative value is taken, and acts as 0).
bool convert(const Frame<60>& F, Word argv, Word key, Word& into, Word name)
{
    Word text = word::at(argv)[key];
    if (text == 0 || !F.callg(slot::strtonum, text)) return true;
    Word value = G(slot::result2);
    if (!F.callg(slot::numberfits, text)) {
        F.callg(slot::writefmt, "Bad arguments for tarvo: %s must lie between -2147483648 and 2147483647\n"_ps, name);
        return false;
    }
    into = value;
    return true;
}

// The usage: each key, what it means, its range and its default, one packed string a line.
const Word usage[] = {
    "Usage: tarvo [-k count] [-n copies] [-t]\n"_ps,
    "       tarvo ? | -h | --help | --version\n"_ps,
    "\n"_ps,
    "Sends the numbers 1 to count and an end marker 0 through a chain of copy\n"_ps,
    "coroutines; its run time measures coroutine switching. Values may also be\n"_ps,
    "given by position, in the order -k, -n.\n"_ps,
    "\n"_ps,
    "  -k count     how many numbers the source sends, -2147483648 to 2147483647,\n"_ps,
    "               0 or less sending only the end marker (default 10000)\n"_ps,
    "  -n copies    how many copy coroutines stand between source and sink,\n"_ps,
    "               -2147483648 to 2147483647, 0 or less for none (default 500)\n"_ps,
    "  -t           a switch: write a trace line for every set-up, transfer and\n"_ps,
    "               death (default off)\n"_ps,
    "  ?            write the key string -k,-n,-t/S\n"_ps,
    "  -h, --help   write this text\n"_ps,
    "  --version    write the version\n"_ps,
    "\n"_ps,
    "-h, --help or --version anywhere among the arguments is answered alone, and\n"_ps,
    "nothing runs. See tarvo(1).\n"_ps,
};

Word progstart(Word* P, Word, Word)
{
    enum { argv = 4, argv_upb = 49, k = 54, n = 55, prev = 56, i = 57, co = 58 };
    Frame<60> F(P);
    F[k] = 10000;
    F[n] = 500;
    switch (standard_option(F.callg(slot::sys, op::getparms))) {
    case StandardOption::help:
        for (Word line : usage) F.callg(slot::wrstr, line);
        return 0;
    case StandardOption::version:
        F.callg(slot::wrstr, "tarvo (wordrt) " WORDRT_VERSION "\n"_ps);
        return 0;
    case StandardOption::none:
        break;
    }
    // rdargs leaves result2 alone when "?" asked for the key string: that is no refusal.
    G(slot::result2) = 0;
    if (F.callg(slot::rdargs, "-k,-n,-t/S"_ps, F.address(argv), argv_upb) == 0) {
        Word asked_for_keys = G(slot::result2) == 0;
        F.callg(slot::writefmt, "Bad arguments for tarvo\n"_ps);
        return asked_for_keys ? 0 : bad_arguments_status;
    }
    if (!is_value(F, F.address(argv), 0, "-k"_ps) || !is_value(F, F.address(argv), 1, "-n"_ps))
        return bad_arguments_status;
    if (!convert(F, F.address(argv), 0, F[k], "-k"_ps) || !convert(F, F.address(argv), 1, F[n], "-n"_ps))
        return bad_arguments_status;
    G(traceflag) = F[argv + 2];

    F.callg(slot::writefmt, "\nTarvo sending %n numbers via %n copy coroutines\n\n"_ps, F[k], F[n]);
    UWord wanted = static_cast<UWord>(F[n] > 0 ? F[n] : 0) + 3;
    G(reaperco) = F.callg(slot::createco, G(slot::deleteco), stack_words);
    if (G(reaperco) == 0) return give_up(F, 0, wanted);
    F[prev] = F.callg(slot::createco, word::procedure_value(sinkfn), stack_words);
    if (F[prev] == 0) return give_up(F, 1, wanted);
    for (F[i] = 1; F[i] <= F[n]; ++F[i]) {
        F[co] = F.callg(slot::createco, word::procedure_value(copyfn), stack_words);
        if (F[co] == 0) return give_up(F, static_cast<UWord>(F[i]) + 1, wanted);
        F.callg(slot::callco, F[co], F[prev]);
        F[prev] = F[co];
    }
    G(feedco) = F.callg(slot::createco, word::procedure_value(sourcefn), stack_words);
    if (G(feedco) == 0) return give_up(F, wanted - 1, wanted);
    F.callg(slot::callco, G(feedco), F[prev]);
    if (tracing()) F.callg(slot::writefmt, "All coroutines created\n\n"_ps);

    F.callg(slot::callco, G(feedco), F[k]);
    F.callg(slot::deleteco, G(reaperco));
    F.callg(slot::writefmt, "\nTarvo done\n"_ps);
    return 0;
}

const SlotBinding procedures[] = {
    {slot::progstart, progstart},
};

}  // namespace

extern "C" void tarvo(Word* G) { bind_slots(G, SlotTable(procedures)); }
