// SPDX-License-Identifier: MIT
// Number and string writers, newline and new page. Every character goes out through
// global 41, and a writer built on another calls it through its slot, so a program that
// replaces one replaces it everywhere. A field is gathered first and handed over as one
// run, which costs one copy while global 41 holds the library's wrch and one call of
// global 41 per character otherwise.
#include <cstdint>
#include <cstring>

#include "blib_tables.h"
#include "word/packed.h"
#include "word/slots.h"
#include "word/stream_bytes.h"
#include "writers.h"

namespace {

constexpr Word bad_string_length = 14;

// BLIB's hexadecimal digit table.
const Word hexdigits[16] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};

// The characters of one field, gathered and handed to the stream a run at a time.
template <int N>
class Run {
public:
    explicit Run(const Frame<N>& F) : F_(F) {}
    void add(Word c)
    {
        if (n_ == sizeof bytes_) flush();
        bytes_[n_++] = static_cast<unsigned char>(c);
    }
    void flush()
    {
        word::put_bytes(F_, bytes_, n_);
        n_ = 0;
    }

private:
    const Frame<N>& F_;
    unsigned char bytes_[64];
    Word n_ = 0;
};

Word wrnewline(Word* P, Word, Word)
{
    Frame<3> F(P);
    return word::put(F, '\n');
}

Word wrnewpage(Word* P, Word, Word)
{
    Frame<3> F(P);
    return word::put(F, '\f');
}

// Padding longer than a field's own buffer goes out in pieces of this.
const unsigned char spaces[32] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                  ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
const unsigned char zeros[32] = {'0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0',
                                 '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0'};

// "00" to "99", so that digits are made two at a time.
constexpr auto digit_pairs = [] {
    struct Pairs {
        unsigned char text[200];
    } p{};
    for (int i = 0; i < 100; ++i) {
        p.text[2 * i] = static_cast<unsigned char>('0' + i / 10);
        p.text[2 * i + 1] = static_cast<unsigned char>('0' + i % 10);
    }
    return p;
}();

// The digits of m, most significant first, ending just before end; answers where they start.
unsigned char* digits_before(unsigned char* end, UWord m)
{
    for (; m >= 100; m /= 100) {
        end -= 2;
        std::memcpy(end, digit_pairs.text + 2 * (m % 100), 2);
    }
    if (m >= 10) {
        end -= 2;
        std::memcpy(end, digit_pairs.text + 2 * m, 2);
    } else {
        *--end = static_cast<unsigned char>('0' + m);
    }
    return end;
}

// The magnitude as an unsigned word, so that the most negative word is written like any other.
UWord magnitude(Word n) { return n < 0 ? 0u - static_cast<UWord>(n) : static_cast<UWord>(n); }

Word wrdec(Word* P, Word n, Word d)
{
    Frame<5> F(P);
    return F.call(blib::wrdecfield, n, d, FALSE);
}

Word wrdeczero(Word* P, Word n, Word d)
{
    Frame<5> F(P);
    return F.call(blib::wrdecfield, n, d, TRUE);
}

Word wrnum(Word* P, Word n, Word)
{
    Frame<4> F(P);
    return F.callg(slot::wrdec, n, 0);
}

// The unsigned value divided by 10 is a non-negative word, so wrdec can write all but the
// last digit.
Word wrunsigned(Word* P, Word n, Word d)
{
    Frame<5> F(P);
    UWord m = (static_cast<UWord>(n) >> 1) / 5;
    if (m == 0) return F.callg(slot::wrdec, n, d);
    F.callg(slot::wrdec, static_cast<Word>(m), d - 1);
    return F.callg(slot::wrdec, static_cast<Word>(static_cast<UWord>(n) - 10 * m), 1);
}

// Exactly max(d, 1) digits of `shift` bits each, most significant first; digits above the
// word's 32 bits are zeros.
Word write_digits(const Frame<5>& F, Word n, Word d, int shift)
{
    const UWord mask = (1u << shift) - 1;
    Run field(F);
    for (Word k = (d > 1 ? d : 1) - 1; k >= 0; --k) {
        std::int64_t bits = static_cast<std::int64_t>(k) * shift;
        UWord digit = bits >= 32 ? 0 : (static_cast<UWord>(n) >> bits) & mask;
        field.add(shift == 4 ? hexdigits[digit] : static_cast<Word>('0' + digit));
    }
    field.flush();
    return 0;
}

Word wrhex(Word* P, Word n, Word d)
{
    Frame<5> F(P);
    return write_digits(F, n, d, 4);
}

Word wroct(Word* P, Word n, Word d)
{
    Frame<5> F(P);
    return write_digits(F, n, d, 3);
}

Word wrstr(Word* P, Word s, Word)
{
    Frame<4> F(P);
    if (s <= 0) s = "##Bad string##"_ps;
    word::put_bytes(F, &word::byte(s, 1), word::length(s));
    return 0;
}

// The padding after "##Bad string##" counts the 14 characters written, without reading
// the bad address.
Word wrstrpad(Word* P, Word s, Word d)
{
    Frame<5> F(P);
    F.callg(slot::wrstr, s);
    Run padding(F);
    for (Word i = s > 0 ? word::length(s) : bad_string_length; i < d; ++i) padding.add(' ');
    padding.flush();
    return 0;
}

}  // namespace

// The field is built from its right end: the digits, then the sign and the padding before them.
const unsigned char* blib::decimal_field(unsigned char* field, Word n, Word d, bool zeropad)
{
    const bool negative = n < 0;
    unsigned char* const end = field + decimal_field_bytes;
    unsigned char* p = digits_before(end, magnitude(n));
    std::int64_t pad = static_cast<std::int64_t>(d) - (negative ? 1 : 0) - (end - p);
    if (pad + (negative ? 1 : 0) > p - field) return nullptr;
    if (negative && !zeropad) *--p = '-';
    for (; pad > 0; --pad) *--p = zeropad ? '0' : ' ';
    if (negative && zeropad) *--p = '-';
    return p;
}

// The field goes out as one run unless its padding is too long to build: then the padding
// goes out in pieces, with the sign before or after it, and the digits after it.
Word blib::wrdecfield(Word* P, Word n, Word d)
{
    Frame<6> F(P);
    const bool zeropad = F[5] != FALSE;
    unsigned char field[decimal_field_bytes];
    unsigned char* const end = field + sizeof field;
    if (const unsigned char* p = decimal_field(field, n, d, zeropad)) {
        word::put_bytes(F, p, static_cast<Word>(end - p));
        return 0;
    }
    const bool negative = n < 0;
    const unsigned char* digits = digits_before(end, magnitude(n));
    std::int64_t pad = static_cast<std::int64_t>(d) - (negative ? 1 : 0) - (end - digits);
    if (negative && zeropad) word::put(F, '-');
    for (; pad > 0; pad -= sizeof spaces)
        word::put_bytes(F, zeropad ? zeros : spaces, static_cast<Word>(pad < 32 ? pad : 32));
    if (negative && !zeropad) word::put(F, '-');
    word::put_bytes(F, digits, static_cast<Word>(end - digits));
    return 0;
}

Word blib::wrbin(Word* P, Word n, Word d)
{
    Frame<5> F(P);
    return write_digits(F, n, d, 1);
}

const blib::OwnWriters blib::own_writers = {
    word::procedure_value(wrdec),
    word::procedure_value(wrdeczero),
    word::procedure_value(wrnum),
    word::procedure_value(wrstr),
};

namespace {

const SlotBinding procedures[] = {
    {slot::wrnewline, wrnewline}, {slot::wrnewpage, wrnewpage}, {slot::wrdec, wrdec},
    {slot::wrdeczero, wrdeczero}, {slot::wrnum, wrnum},         {slot::wrunsigned, wrunsigned},
    {slot::wrhex, wrhex},         {slot::wroct, wroct},         {slot::wrstr, wrstr},
    {slot::wrstrpad, wrstrpad},
};

}  // namespace

const SlotTable blib::writers_table = procedures;
