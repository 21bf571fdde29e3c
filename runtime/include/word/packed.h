// SPDX-License-Identifier: MIT
// Packed-string literals laid out at compile time.
//
//   "BLIB: wrch(ESC) called\n"_ps
//
// is the word address of a static, word-aligned packed string (length byte, then the
// characters, zero padding to the end of the last word). Nothing is built at run time.
#pragma once

#include <cstddef>

#include "word/word.h"

namespace word {

template <std::size_t N>
struct PackedLiteral {
    static constexpr std::size_t length = N - 1;
    static constexpr std::size_t words = length / 4 + 1;
    static_assert(length <= 255, "a packed string holds at most 255 characters");

    alignas(4) unsigned char bytes[words * 4] = {};

    constexpr PackedLiteral(const char (&text)[N])
    {
        bytes[0] = static_cast<unsigned char>(length);
        for (std::size_t i = 0; i < length; ++i) bytes[i + 1] = static_cast<unsigned char>(text[i]);
    }
};

template <PackedLiteral L>
inline constexpr auto packed_storage = L;

}  // namespace word

template <word::PackedLiteral L>
inline Word operator""_ps()
{
    return word::address_of(&word::packed_storage<L>);
}
