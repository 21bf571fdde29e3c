// SPDX-License-Identifier: MIT
// Runs of words, bits in bit vectors, the library's random numbers, and callcount.
#include "blib_tables.h"
#include "word/slots.h"

namespace {

// The seed of randnum, as every program starts with it.
Word randseed = 12345;

constexpr UWord rand_multiplier = 2147001325u;
constexpr UWord rand_increment = 715136305u;

// The operation callcount brackets its call with; this host answers it as unknown.
constexpr Word count_operation = -1;
constexpr Word count_start = 2147483647;
constexpr Word count_overhead = 32;

// Ascending order: a copy to a destination above an overlapping source repeats its start.
Word movewords(Word* P, Word from, Word to)
{
    Frame<6> F(P);
    Word n = F[5];
    const Word* a = word::at(from);
    Word* b = word::at(to);
    for (Word i = 0; i < n; ++i) b[i] = a[i];
    return 0;
}

Word zerowords(Word* P, Word v, Word n)
{
    Frame<5> F(P);
    Word* w = word::at(v);
    for (Word i = 0; i < n; ++i) w[i] = 0;
    return 0;
}

inline UWord bit_mask(Word n) { return 1u << (n % 32); }

// A negative bit number names no bit of the vector: it reads as clear and is never set,
// so no word before the vector is touched.
Word probebit(Word* P, Word n, Word v)
{
    Frame<5> F(P);
    if (n < 0) return FALSE;
    return (static_cast<UWord>(word::at(v)[n / 32]) & bit_mask(n)) != 0 ? TRUE : FALSE;
}

Word markbit(Word* P, Word n, Word v)
{
    Frame<6> F(P);
    if (n < 0) return FALSE;
    Word state = F[5];
    Word& w = word::at(v)[n / 32];
    UWord bits = static_cast<UWord>(w);
    Word old = (bits & bit_mask(n)) != 0 ? TRUE : FALSE;
    w = static_cast<Word>(state != 0 ? bits | bit_mask(n) : bits & ~bit_mask(n));
    return old;
}

// No number lies from 1 to 0: randnum(0) advances the seed like any call and answers 0
// instead of dividing by zero.
Word randnum(Word* P, Word n, Word)
{
    Frame<4> F(P);
    randseed = static_cast<Word>(static_cast<UWord>(randseed) * rand_multiplier + rand_increment);
    Word r = randseed / 3;
    if (r < 0) r = -r;
    if (n == 0) return 0;
    return r % n + 1;
}

Word setrandseed(Word* P, Word s, Word)
{
    Frame<4> F(P);
    Word old = randseed;
    randseed = s;
    return old;
}

Word callcount(Word* P, Word f, Word)
{
    Frame<15> F(P);
    Word old = F.callg(slot::sys, count_operation, count_start);
    G(slot::result2) = F.call(f, F[4], F[5], F[6], F[7], F[8], F[9], F[10], F[11], F[12], F[13], F[14]);
    Word now = F.callg(slot::sys, count_operation, old);
    return static_cast<Word>(static_cast<UWord>(count_start) - static_cast<UWord>(now) -
                             static_cast<UWord>(count_overhead));
}

const SlotBinding procedures[] = {
    {slot::movewords, movewords}, {slot::zerowords, zerowords},     {slot::probebit, probebit},
    {slot::markbit, markbit},     {slot::randnum, randnum},         {slot::setrandseed, setrandseed},
    {slot::callcount, callcount},
};

}  // namespace

const SlotTable blib::bits_table = procedures;
