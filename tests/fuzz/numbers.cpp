// SPDX-License-Identifier: MIT
// strtonum, numberfits, strdecval and findkey over arbitrary strings: they read nothing
// beyond the string, and answer what the number rules give where those are easy to state
// another way.
//
// Input: byte 0 chooses the procedure; for findkey the rest is the key string, a zero
// byte, and the name; otherwise the rest is the string.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_section.h"

namespace {

void fail(const char* what, const std::string& s)
{
    std::fprintf(stderr, "%s: \"%s\"\n", what, s.c_str());
    std::abort();
}

int digit(char c, int radix)
{
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'z' ? c - 'a' + 10 : c >= 'A' && c <= 'Z' ? c - 'A' + 10 : 99;
    return d < radix ? d : -1;
}

struct Number {
    bool negative;
    int radix;
    std::string digits;
};

Number split(const std::string& s)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int radix = 10;
    if (i < s.size() && s[i] == '#') {
        radix = 8;
        ++i;
        if (i < s.size() && (s[i] | 0x20) == 'x') radix = 16, ++i;
        else if (i < s.size() && (s[i] | 0x20) == 'o') ++i;
        else if (i < s.size() && (s[i] | 0x20) == 'b') radix = 2, ++i;
    }
    return {negative, radix, s.substr(i)};
}

bool all_digits(const Number& n)
{
    for (char c : n.digits)
        if (digit(c, n.radix) < 0) return false;
    return true;
}

// Signed numbers of at most eight digits in one radix: what strtol makes of them.
void check_strtonum(const std::string& s, Word answer, Word value)
{
    Number n = split(s);
    if (n.digits.empty() || n.digits.size() > 8 || (s.size() == 3 && s[0] == '\'' && s[2] == '\'')) return;
    if (!all_digits(n)) {
        if (answer != FALSE) fail("strtonum took a digit beyond its radix", s);
        return;
    }
    long expected = std::strtol(n.digits.c_str(), nullptr, n.radix);
    if (answer != TRUE || value != static_cast<Word>(n.negative ? -expected : expected)) fail("strtonum", s);
}

// Numbers of any length: the digits, without leading zeros and in lower case, fit when
// they come at or below the largest that fits, compared as text.
void check_numberfits(const std::string& s, Word number, Word fits)
{
    if (fits != TRUE && fits != FALSE) fail("numberfits answered neither TRUE nor FALSE", s);
    if (number == FALSE) {
        if (fits != FALSE) fail("numberfits took what strtonum refuses", s);
        return;
    }
    Number n = split(s);
    if (s.size() == 3 && s[0] == '\'' && s[2] == '\'') return;
    if (!all_digits(n)) return;
    const std::string largest = n.radix == 10 ? (n.negative ? "2147483648" : "2147483647")
                                : n.radix == 16 ? "ffffffff"
                                : n.radix == 8  ? "37777777777"
                                                : std::string(32, '1');
    std::size_t first = n.digits.find_first_not_of('0');
    std::string d = first == std::string::npos ? "" : n.digits.substr(first);
    for (char& c : d) c = static_cast<char>(c | 0x20);
    bool expected = d.size() < largest.size() || (d.size() == largest.size() && d <= largest);
    if ((fits == TRUE) != expected) fail("numberfits", s);
}

void check_strdecval(const std::string& s, Word answer)
{
    UWord value = 0;
    for (char c : s)
        if (c >= '0' && c <= '9') value = value * 10 + static_cast<UWord>(c - '0');
    if (!s.empty() && s[0] == '-') value = 0u - value;
    if (answer != static_cast<Word>(value)) fail("strdecval", s);
}

}  // namespace

void fuzz::prepare() {}

int fuzz::one_input(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return -1;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
    case 0: {
        if (rest.size() > 255) return -1;
        Word answer = call(slot::strtonum, packed(rest));
        if (answer != TRUE && answer != FALSE) fail("strtonum answered neither TRUE nor FALSE", rest);
        Word value = G(slot::result2);
        check_strtonum(rest, answer, value);
        check_numberfits(rest, answer, call(slot::numberfits, packed(rest)));
        if (G(slot::result2) != value) fail("numberfits changed result2", rest);
        break;
    }
    case 1:
        if (rest.size() > 255) return -1;
        check_strdecval(rest, call(slot::strdecval, packed(rest)));
        break;
    default: {
        std::size_t zero = rest.find('\0');
        if (zero == std::string::npos) return -1;
        std::string keys = rest.substr(0, zero), name = rest.substr(zero + 1);
        if (keys.size() > 255 || name.size() > 255) return -1;
        Word k = call(slot::findkey, packed(keys), packed(name));
        Word nkeys = 1;
        for (char c : keys) nkeys += c == ',';
        if (k < -1 || k >= nkeys) fail("findkey answered no key of the string", keys);
        break;
    }
    }
    return 0;
}
