// SPDX-License-Identifier: MIT
// The system-call dispatcher: sys hands its frame here, on the host's own stack.
#include "console_out.h"
#include "glue/machine.h"
#include "host_ops.h"
#include "word/sysops.h"

// The operations that are numbered but do nothing here answer 0.
Word host_ops::nothing(Word*, Word*) { return 0; }

namespace {

constexpr int first_op = 10;
// An operation numbered above this one needs the bound raised first: set indexes the table with n
// - first_op, and an index outside it in the constexpr constructor does not compile.
constexpr int last_op = op::getparms;

struct DispatchTable {
    // A number that is never set keeps a null entry, which dosys treats as an unknown operation.
    HostOp entry[last_op - first_op + 1] = {};

    constexpr void set(int n, HostOp f) { entry[n - first_op] = f; }

    constexpr DispatchTable()
    {
        using namespace host_ops;
        set(op::keyrdch, keyrdch);
        set(op::conwrch, conwrch);
        set(op::fileread, fileread);
        set(op::filewrite, filewrite);
        set(op::openinput, openinput);
        set(op::openoutput, openoutput);
        set(op::closefile, closefile);
        set(op::erasefile, erasefile);
        set(op::retitlefile, retitlefile);
        set(op::allocwords, allocwords);
        set(op::freewords, freewords);
        set(op::hostmuldiv, hostmuldiv);
        set(op::testinterrupt, testinterrupt);
        set(op::proctime, proctime);
        set(op::filedate, filedate);
        set(op::putprefix, putprefix);
        set(op::readprefix, readprefix);
        set(34, nothing);
        set(op::seekfile, seekfile);
        set(op::tellfile, tellfile);
        // These numbers answer 0 quietly; left unset, they would print the "Bad sys" message and
        // answer their own number.
        for (int n = 40; n <= 43; ++n) set(n, nothing);
        set(op::timeofday, timeofday);
        set(op::sleepmicro, sleepmicro);
        set(op::filelength, filelength);
        set(op::openupdate, openupdate);
        set(op::peekword, peekword);
        set(op::pokeword, pokeword);
        set(op::shellcommand, shellcommand);
        set(op::processid, processid);
        set(op::dumpmemory, dumpmemory);
        set(op::callmachinecode, callmachinecode);
        set(op::datetime, datetime);
        set(op::getcwdname, getcwdname);
        set(op::getparms, getparms);
    }
};

constexpr DispatchTable table;

// The run goes on after the message, with the number itself as the answer. The newlines go out
// without a carriage return, since text and put do not translate them as put_console does.
Word unknown_operation(Word n)
{
    console_out::text("\nBad sys ");
    console_out::number(n);
    console_out::put('\n');
    console_out::end_operation();
    return n;
}

}  // namespace

extern "C" Word dosys(Word* P, Word* G)
{
    Word n = P[3];
    if (n >= first_op && n <= last_op) {
        // The range test comes first because n is the program's own word: 34 reads entry[24] and
        // answers 0, while 9 would index entry[-1].
        if (HostOp f = table.entry[n - first_op]) return f(P, G);
    }
    return unknown_operation(n);
}
