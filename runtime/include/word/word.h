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
//
// On 32-bit x86, whose host addresses are themselves 32 bits, the base is 0: a word address
// is the host address shifted right by two, every host address is a positive word address,
// and byte addresses are host addresses.
#pragma once

// Every header of the runtime is C++20 (class-type template arguments, std::span, ...).
// An older standard gets this one line instead of pages of errors from the templates: the
// missing file after it ends the compilation there, as the #error alone would not.
#if !defined(__cplusplus) || __cplusplus < 202002L
#error "wordrt needs C++20: compile with -std=c++20 (the wordrt CMake target and pkg-config's Cflags give it)"
#include "word/stop: compile with -std=c++20"
#endif

#include <cstddef>
#include <cstdint>

using Word = std::int32_t;
using UWord = std::uint32_t;

constexpr Word TRUE = -1;
constexpr Word FALSE = 0;

extern "C" char __executable_start[];

namespace word {

#if defined(__i386__)
// The host address `offset` bytes from the base, and the offset of a host address. With a
// base of 0 they are conversions only (no arithmetic on a null pointer).
inline char* at_offset(std::uintptr_t offset) { return reinterpret_cast<char*>(offset); }
inline std::uintptr_t offset_of(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
#else
inline char* base() { return __executable_start; }
inline char* at_offset(std::intptr_t offset) { return base() + offset; }
inline std::intptr_t offset_of(const void* p) { return static_cast<const char*>(p) - base(); }
#endif

// Host pointer of word address w.
inline Word* at(Word w) { return reinterpret_cast<Word*>(at_offset(4 * static_cast<std::intptr_t>(w))); }

// Word address of a host pointer that lies in word memory (4-byte aligned).
inline Word address_of(const void* p) { return static_cast<Word>(offset_of(p) >> 2); }

// Host pointer of byte address b (an unsigned 32-bit offset from the base).
inline unsigned char* byte_at(Word b) { return reinterpret_cast<unsigned char*>(at_offset(static_cast<UWord>(b))); }

// Byte i of the vector at word address v (bytes are little-endian within words).
inline unsigned char& byte(Word v, Word i) { return reinterpret_cast<unsigned char*>(at(v))[i]; }

// Length byte of a packed string.
inline Word length(Word s) { return byte(s, 0); }

}  // namespace word
