// SPDX-License-Identifier: MIT
// Library calls from inside a small coroutine, whose machine stack is the smallest there
// is: given "W MODE", a coroutine of W words makes the call MODE names, then says it went on.
//
//   writefmt   a trace line with a number and a string
//   nested     the same line from a procedure four calls below the body
//   deleteco   deletes a coroutine that does not exist (a library report)
//   freevec    gives back a word that is no vector (a library report)
//   record     puts a record on the console output stream, which is not inout (a library report)
//
// The tests build it twice, optimised and not, since an unoptimised program's own host
// frames are several times larger.
#include "word/packed.h"
#include "word/section.h"
#include "word/slots.h"
#include "word/sysops.h"

namespace {

Word trace_line(Word* P, Word depth, Word)
{
    Frame<4> F(P);
    if (depth > 0) return F.call(trace_line, depth - 1);
    return F.callg(slot::writefmt, "%i5: %s %n\n"_ps, 42, "line"_ps, -7);
}

Word body(Word* P, Word mode, Word)
{
    Frame<6> F(P);
    switch (mode) {
    case 'w':
        F.callg(slot::writefmt, "%i5: %s %n\n"_ps, 42, "line"_ps, -7);
        break;
    case 'n':
        F.call(trace_line, 4);
        break;
    case 'd':
        F.callg(slot::deleteco, 12345);
        break;
    case 'f':
        F.callg(slot::freevec, 12345);
        break;
    case 'r':
        F[4] = F.callg(slot::put_record, F.address(5), 1, F.callg(slot::outputstream));
        break;
    }
    F.callg(slot::writefmt, "went on\n"_ps);
    return mode;
}

Word progstart(Word* P, Word, Word)
{
    Frame<8> F(P);
    Word s = F.callg(slot::sys, op::getparms);
    Word n = word::length(s), i = 1, words = 0;
    for (; i <= n && word::byte(s, i) != ' '; ++i) words = words * 10 + (word::byte(s, i) - '0');
    F[4] = F.callg(slot::createco, word::procedure_value(body), words);
    F[5] = F.callg(slot::callco, F[4], i < n ? word::byte(s, i + 1) : 0);
    F.callg(slot::writefmt, "callco answered %c\n"_ps, F[5]);
    F.callg(slot::deleteco, F[4]);
    return 0;
}

const SlotBinding procedures[] = {{slot::progstart, progstart}};

}  // namespace

WORD_ONE_SECTION_PROGRAM(small_coroutine_calls, procedures)
