// SPDX-License-Identifier: MIT
#include "word_memory.h"

#include <cstdint>

#include "word_heap.h"

// Range checks ask word_heap first, then compare with the image's bounds; reading and writing
// differ only in the lower bound.
extern "C" char _end[];
extern "C" char __data_start[];

namespace word_memory {
namespace {

bool within(std::uintptr_t first, std::size_t count, const char* lo, const char* hi)
{
    auto l = reinterpret_cast<std::uintptr_t>(lo), h = reinterpret_cast<std::uintptr_t>(hi);
    // Subtracting instead of adding keeps a huge count from wrapping: for bounds 100 and 110,
    // first 108 with count 3 fails, as 8 exceeds 7.
    return first >= l && count <= h - l && first - l <= h - l - count;
}

}  // namespace

bool writable(const void* first, std::size_t count)
{
    auto p = reinterpret_cast<std::uintptr_t>(first);
    return word_heap::contains(p, count) || within(p, count, __data_start, _end);
}

bool readable(const void* first, std::size_t count)
{
    auto p = reinterpret_cast<std::uintptr_t>(first);
    return word_heap::contains(p, count) || within(p, count, __executable_start, _end);
}

bool readable_string(Word s)
{
    // The first word must pass before its length byte is read; length 5 then needs 6 bytes.
    return readable_words(s, 1) && readable(word::at(s), static_cast<std::size_t>(word::length(s)) + 1);
}

}  // namespace word_memory
