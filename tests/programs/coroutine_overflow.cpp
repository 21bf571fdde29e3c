// SPDX-License-Identifier: MIT
// Overflows one stack of a coroutine, or fills it to a chosen point.
//
//   word            recurses with large frames and small host frames
//   machine         recurses with small frames and large host frames
//   size S          a coroutine of S words whose body returns its value plus 1, called with 5
//   pause S         a coroutine of S words whose body waits once and returns, called twice
//   deep S D        a coroutine of S words that recurses D frames of 5 words deep
#include "word/packed.h"
#include "word/section.h"
#include "word/slots.h"
#include "word/sysops.h"

namespace {

Word deeper_words(Word* P, Word depth, Word)
{
    Frame<40> F(P);
    return F.call(deeper_words, depth + 1) + 1;
}

Word deeper_machine(Word* P, Word depth, Word)
{
    Frame<4> F(P);
    volatile char host_frame[256];
    host_frame[depth & 255] = static_cast<char>(depth);
    return F.call(deeper_machine, depth + 1) + host_frame[0];
}

Word plus_one(Word* P, Word v, Word)
{
    Frame<4> F(P);
    return v + 1;
}

// Its frame and the cowait frame above it: 9 words from word 6 of the stack vector.
Word wait_once(Word* P, Word v, Word)
{
    Frame<5> F(P);
    F[4] = F.callg(slot::cowait, v + 1);
    return F[4] + 2;
}

// Frames of exactly 5 words (header and two arguments), the first being the body's, so
// that the last of `depth` frames ends at word 6 + 5 * depth of the stack vector.
Word descend(Word* P, Word depth, Word)
{
    Frame<5> F(P);
    if (depth <= 1) return 1;
    return F.call(descend, depth - 1, 0) + 1;
}

// The mode letter and up to two decimal numbers of the argument string.
struct Arguments {
    Word mode = 0;
    Word number[2] = {0, 0};
};

Arguments parse(Word s)
{
    Arguments a;
    Word n = word::length(s), i = 1, k = -1;
    if (n > 0) a.mode = word::byte(s, 1);
    while (i <= n && word::byte(s, i) != ' ') ++i;
    for (; i <= n; ++i) {
        Word ch = word::byte(s, i);
        if (ch == ' ') {
            ++k;
        } else if (k >= 0 && k < 2) {
            a.number[k] = a.number[k] * 10 + (ch - '0');
        }
    }
    return a;
}

Word overflow(const Frame<8>& F, bool machine)
{
    ProcEntry body = machine ? deeper_machine : deeper_words;
    F[4] = F.callg(slot::createco, word::procedure_value(body), 1000);
    F.callg(slot::writefmt, "coroutine %n made\n"_ps, F[4]);
    F.callg(slot::callco, F[4], 0);
    F.callg(slot::writefmt, "not reached\n"_ps);
    return 0;
}

Word progstart(Word* P, Word, Word)
{
    Frame<8> F(P);
    Arguments a = parse(F.callg(slot::sys, op::getparms));
    if (a.mode == 'w' || a.mode == 'm') return overflow(F, a.mode == 'm');
    ProcEntry body = a.mode == 's' ? plus_one : a.mode == 'p' ? wait_once : descend;
    F.callg(slot::writefmt, "root %n\n"_ps, G(slot::currco));
    F[4] = F.callg(slot::createco, word::procedure_value(body), a.number[0]);
    if (F[4] == 0) {
        F.callg(slot::writefmt, "createco answered 0\n"_ps);
        return 0;
    }
    F.callg(slot::writefmt, "coroutine %n made\n"_ps, F[4]);
    Word value = a.mode == 'd' ? a.number[1] : 5;
    F.callg(slot::writefmt, "callco answered %n\n"_ps, F.callg(slot::callco, F[4], value));
    if (a.mode == 'p') F.callg(slot::writefmt, "callco answered %n\n"_ps, F.callg(slot::callco, F[4], 10));
    F.callg(slot::writefmt, "deleteco answered %n\n"_ps, F.callg(slot::deleteco, F[4]));
    return 0;
}

const SlotBinding procedures[] = {{slot::progstart, progstart}};

}  // namespace

WORD_ONE_SECTION_PROGRAM(coroutine_overflow, procedures)
