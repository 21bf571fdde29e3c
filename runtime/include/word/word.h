// SPDX-License-Identifier: MIT
// The word-level memory model: 32-bit words named by word addresses.
//
// A word address w names host byte address base + 4*w, where base is the start of the
// program's own loaded image. Static data of every section therefore has small positive
// word addresses with no copying, and the word heap lies in a region reserved above the
// image, so everything word-level code can name lies in [base, base + 8 GiB), the range of
// positive word addresses. Byte addresses (4*w + i) are 32-bit offsets from the same base,
// taken modulo 2^32 as the word model defines them, so they reach the first 4 GiB only; the
// heap takes fresh memory from the bottom up, so a vector lies higher only once about
// 4 GiB are, or have been, in use.
#pragma once

#include <cstddef>
#include <cstdint>

using Word = std::int32_t;
using UWord = std::uint32_t;

constexpr Word TRUE = -1;
constexpr Word FALSE = 0;

extern "C" char __executable_start[];

namespace word {

inline char* base() { return __executable_start; }

// Host pointer of word address w.
inline Word* at(Word w) { return reinterpret_cast<Word*>(base() + 4 * static_cast<std::intptr_t>(w)); }

// Word address of a host pointer that lies in word memory (4-byte aligned).
inline Word address_of(const void* p)
{
    return static_cast<Word>((static_cast<const char*>(p) - base()) >> 2);
}

// Host pointer of byte address b (an unsigned 32-bit offset from the base).
inline unsigned char* byte_at(Word b)
{
    return reinterpret_cast<unsigned char*>(base() + static_cast<UWord>(b));
}

// Byte i of the vector at word address v (bytes are little-endian within words).
inline unsigned char& byte(Word v, Word i) { return reinterpret_cast<unsigned char*>(at(v))[i]; }

// Length byte of a packed string.
inline Word length(Word s) { return byte(s, 0); }

}  // namespace word
