// SPDX-License-Identifier: MIT
// The command line of plexa: keys, defaults, and the values refused before the run.
#include "common/standard_options.h"
#include "plexa_section.h"
#include "word/packed.h"
#include "word/sysops.h"

namespace netsim {
namespace {

using plexa_slot::endtime;
using plexa_slot::maxproctime;
using plexa_slot::nodecount;
using plexa_slot::traceflag;

// Positions of the argument vector, in key order.
constexpr int key_n = 0, key_s = 1, key_p = 2, key_r = 3, key_t = 4;
constexpr Word argv_upb = 49;

// The longest delay a message can sleep for: a processing time is at most maxproctime - 1
// and a journey at most nodecount - 1. Without nodes only the deadline sleeps.
Word longest_delay(Word nodes, Word maxproc)
{
    if (nodes < 1) return 0;
    return maxproc - 1 > nodes - 1 ? maxproc - 1 : nodes - 1;
}

// "-x" or "--help"; not "-12x" or "-#x1G", numbers gone wrong, which leave the default as
// any other text that is no number does.
bool looks_like_key(Word text)
{
    if (word::length(text) < 2 || word::byte(text, 1) != '-') return false;
    Word c = word::byte(text, 2);
    return !(c >= '0' && c <= '9') && c != '#';
}

// The usage: each key, what it means, its range and its default. One packed string a line,
// as a packed string holds at most 255 characters.
const Word usage[] = {
    "Usage: plexa [-n nodes] [-s stoptime] [-p maxproc] [-r seed] [-t]\n"_ps,
    "       plexa ? | -h | --help | --version\n"_ps,
    "\n"_ps,
    "Simulates messages travelling through a network of numbered nodes and reports\n"_ps,
    "how many were processed by the stop time. Values may also be given by\n"_ps,
    "position, in the order -n, -s, -p, -r.\n"_ps,
    "\n"_ps,
    "  -n nodes     the number of nodes, 0 to 2147483647 (default 500)\n"_ps,
    "  -s stoptime  the stop time, -2147483648 to 2147483647 less the longest delay,\n"_ps,
    "               the larger of maxproc - 1 and nodes - 1 (default 1000000)\n"_ps,
    "  -p maxproc   the maximum processing time, 1 to 2147483647, at least 2 with\n"_ps,
    "               a single node (default 1000)\n"_ps,
    "  -r seed      the random number seed, -2147483648 to 2147483647 (default 0)\n"_ps,
    "  -t           a switch: write a trace line for every step (default off)\n"_ps,
    "  ?            write the key string -n,-s,-p,-r,-t/S\n"_ps,
    "  -h, --help   write this text\n"_ps,
    "  --version    write the version\n"_ps,
    "\n"_ps,
    "-h, --help or --version anywhere among the arguments is answered alone, and\n"_ps,
    "nothing runs. See plexa(1).\n"_ps,
};

}  // namespace

Word readarguments(Word* P, Word seedcell, Word)
{
    enum { argv = 4 };
    Frame<argv + argv_upb + 1> F(P);
    switch (standard_option(F.callg(slot::sys, op::getparms))) {
    case StandardOption::help:
        for (Word line : usage) F.callg(slot::wrstr, line);
        return answered;
    case StandardOption::version:
        F.callg(slot::wrstr, "plexa (wordrt) " WORDRT_VERSION "\n"_ps);
        return answered;
    case StandardOption::none:
        break;
    }
    // rdargs leaves result2 alone when "?" asked for the key string: that is no refusal.
    G(slot::result2) = 0;
    if (F.callg(slot::rdargs, "-n,-s,-p,-r,-t/S"_ps, F.address(argv), argv_upb) == 0) {
        Word asked_for_keys = G(slot::result2) == 0;
        F.callg(slot::writefmt, "Bad arguments for plexa\n"_ps);
        return asked_for_keys ? answered : FALSE;
    }
    // A value that begins with "-" and goes on with neither a digit nor "#" was meant as a
    // key: a key's name where a value belongs ("-s -t"), or a key plexa does not know ("-x 5",
    // which would give -n the text "-x" by position and run with the 5 as the stop time).
    const Word names[] = {"-n"_ps, "-s"_ps, "-p"_ps, "-r"_ps};
    for (int key = key_n; key <= key_r; ++key) {
        Word text = F[argv + key];
        if (text == 0 || !looks_like_key(text)) continue;
        if (F.callg(slot::findkey, "-n,-s,-p,-r,-t/S"_ps, text) >= 0)
            F.callg(slot::writefmt, "Bad arguments for plexa: %s has no value\n"_ps, names[key]);
        else
            F.callg(slot::writefmt, "Bad arguments for plexa: %s is not a key; the keys are -n, -s, -p, -r and -t\n"_ps, text);
        return FALSE;
    }
    G(nodecount) = 500;
    G(endtime) = 1000000;
    G(maxproctime) = 1000;
    // A value that strtonum refuses leaves the default in force, without a message. A number
    // whose digits do not fit a word leaves it too, and answers FALSE: strtonum's wrapped
    // value is not the one given, and the key is refused below.
    auto convert = [&F](int key, Word& into) {
        if (F[argv + key] == 0 || !F.callg(slot::strtonum, F[argv + key])) return true;
        Word value = G(slot::result2);
        if (!F.callg(slot::numberfits, F[argv + key])) return false;
        into = value;
        return true;
    };
    const bool n_fits = convert(key_n, G(nodecount));
    const bool s_fits = convert(key_s, G(endtime));
    const bool p_fits = convert(key_p, G(maxproctime));
    const bool r_fits = convert(key_r, *word::at(seedcell));
    G(traceflag) = F[argv + key_t];

    // Refused before the run: a number that does not fit a word, a processing time bound
    // below 1 (it would divide by zero in the generator), a negative node count (it leaves
    // the event queue no room for the deadline), one node with -p 1 (every delay is 0, so
    // simulated time never moves), and a stop time so late that a wake-up time would pass
    // the largest word and wrap. A stop time before the start is a run of its own: the
    // deadline wakes then, and the first event at time 0 ends the loop.
    Word nodes = G(nodecount), maxproc = G(maxproctime), stop = G(endtime);
    if (!n_fits || nodes < 0) {
        F.callg(slot::writefmt, "Bad arguments for plexa: -n must lie between 0 and 2147483647\n"_ps);
        return FALSE;
    }
    if (!p_fits || maxproc < 1) {
        F.callg(slot::writefmt, "Bad arguments for plexa: -p must lie between 1 and 2147483647\n"_ps);
        return FALSE;
    }
    if (nodes == 1 && maxproc == 1) {
        F.callg(slot::writefmt,
                "Bad arguments for plexa: -p must lie between 2 and 2147483647 with -n 1, or time never advances\n"_ps);
        return FALSE;
    }
    Word latest_stop = largest_word - longest_delay(nodes, maxproc);
    if (!s_fits || stop > latest_stop) {
        F.callg(slot::writefmt,
                "Bad arguments for plexa: -s must lie between -2147483648 and %n with -n %n and -p %n\n"_ps,
                latest_stop, nodes, maxproc);
        return FALSE;
    }
    if (!r_fits) {
        F.callg(slot::writefmt, "Bad arguments for plexa: -r must lie between -2147483648 and 2147483647\n"_ps);
        return FALSE;
    }
    return TRUE;
}

}  // namespace netsim
