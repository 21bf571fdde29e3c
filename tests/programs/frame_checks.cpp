// SPDX-License-Identifier: MIT
// Uses frame words beyond the size a procedure declared, in the way its argument names, for
// the sanitizer build's frame checks to catch; each misuse is in a procedure named for it.
//
//   index        F[i] with i the declared size
//   address      F.address(i) with i the declared size
//   name-copy    copystr of a 200-character name into a vector at word 3 of a 5-word frame
//   self-fill    the procedure itself fills 51 words of such a vector
//   host-read    sys fileread of 200 bytes into such a vector (the host writes them)
//   coroutine    name-copy in a coroutine's stack
//   fits         the same name, vector and reads in frames that count them, then the caller's
//                vector filled by a callee, from the root and from a coroutine
//
// Every misuse is undefined in any other build; a run that gets to the end says "not caught"
// (or "fits" for the last mode).
#include <string>

#include "word/packed.h"
#include "word/section.h"
#include "word/slots.h"
#include "word/sysops.h"

namespace {

constexpr Word name_length = 200;  // 51 words: the length byte and 200 characters

// A packed name of name_length characters, in a heap vector.
Word long_name(const Frame<8>& F)
{
    Word s = F.callg(slot::allocvec, name_length / 4);
    word::byte(s, 0) = static_cast<unsigned char>(name_length);
    for (Word i = 1; i <= name_length; ++i) word::byte(s, i) = static_cast<unsigned char>('a' + i % 26);
    return s;
}

Word index_past_end(Word* P, Word i, Word)
{
    Frame<5> F(P);
    F[i] = 1;
    return F[i];
}

Word address_past_end(Word* P, Word i, Word)
{
    Frame<5> F(P);
    return F.address(i);
}

// The undersized frame of a real fault: a name buffer in a frame that counts only its header
// and its two arguments.
Word short_name_buffer(Word* P, Word s, Word)
{
    Frame<5> F(P);
    F.callg(slot::copystr, s, F.address(3));
    return word::length(F.address(3));
}

Word self_fill_past_end(Word* P, Word, Word)
{
    Frame<5> F(P);
    Word* v = word::at(F.address(3));
    for (Word i = 0; i <= name_length / 4; ++i) v[i] = i;
    return v[1];
}

Word host_read_past_end(Word* P, Word, Word)
{
    Frame<5> F(P);
    Word handle = F.callg(slot::sys, op::openinput, "/dev/zero"_ps, 0);
    F.callg(slot::sys, op::fileread, handle, F.address(3), name_length);
    return F.callg(slot::sys, op::closefile, handle);
}

Word coroutine_name_buffer(Word* P, Word s, Word)
{
    Frame<5> F(P);
    F.callg(slot::copystr, s, F.address(3));
    return word::length(F.address(3));
}

// The same uses in frames that count them: the vector at word 5, 51 words, then the
// handle at word 56.
Word name_buffer_that_fits(Word* P, Word s, Word)
{
    Frame<57> F(P);
    F.callg(slot::copystr, s, F.address(5));
    Word* v = word::at(F.address(5));
    for (Word i = 1; i <= name_length / 4; ++i) v[i] = i;
    F[56] = F.callg(slot::sys, op::openinput, "/dev/zero"_ps, 0);
    F.callg(slot::sys, op::fileread, F[56], F.address(5), name_length);
    F.callg(slot::sys, op::closefile, F[56]);
    F.callg(slot::copystr, s, F.address(5));
    return word::length(F.address(5));
}

// A callee that fills its caller's vector (a frame handed down by address) after a call
// of its own has used the words above its frame.
Word fill_callers_vector(Word* P, Word v, Word n)
{
    Frame<6> F(P);
    F[5] = F.callg(slot::sys, op::getparms);
    for (Word i = 0; i < n; ++i) word::at(v)[i] = i;
    return n;
}

Word hands_its_frame_down(Word* P, Word s, Word)
{
    Frame<60> F(P);
    Word n = F.call(name_buffer_that_fits, s);
    n += F.call(fill_callers_vector, F.address(4), 56);
    return n + F[59];
}

Word coroutine_fits(Word* P, Word s, Word)
{
    Frame<4> F(P);
    return F.call(hands_its_frame_down, s);
}

Word progstart(Word* P, Word, Word)
{
    Frame<8> F(P);
    Word s = F.callg(slot::sys, op::getparms);
    std::string mode(reinterpret_cast<const char*>(&word::byte(s, 1)), word::length(s));
    F[4] = long_name(F);
    volatile Word declared = 5;
    if (mode == "index") F.call(index_past_end, declared);
    if (mode == "address") F.call(address_past_end, declared);
    if (mode == "name-copy") F.call(short_name_buffer, F[4]);
    if (mode == "self-fill") F.call(self_fill_past_end);
    if (mode == "host-read") F.call(host_read_past_end);
    if (mode == "coroutine") {
        F[5] = F.callg(slot::createco, word::procedure_value(coroutine_name_buffer), 300);
        F.callg(slot::callco, F[5], F[4]);
    }
    if (mode == "fits") {
        Word n = F.call(hands_its_frame_down, F[4]);
        F[5] = F.callg(slot::createco, word::procedure_value(coroutine_fits), 300);
        n += F.callg(slot::callco, F[5], F[4]);
        F.callg(slot::deleteco, F[5]);
        F.callg(slot::freevec, F[4]);
        F.callg(slot::writefmt, "fits %n\n"_ps, n);
        return 0;
    }
    F.callg(slot::writefmt, "not caught\n"_ps);
    return 0;
}

const SlotBinding procedures[] = {{slot::progstart, progstart}};

}  // namespace

WORD_ONE_SECTION_PROGRAM(frame_checks, procedures)
