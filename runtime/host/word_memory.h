// SPDX-License-Identifier: MIT
// Which host bytes the word-level world may name: the program image (read) and its data
// and the word heap (read and write). Host operations that take addresses from word-level
// code check them here instead of faulting.
#pragma once

#include <cstddef>

#include "word/word.h"

namespace word_memory {

bool readable(const void* first, std::size_t count);
bool writable(const void* first, std::size_t count);

inline bool readable_words(Word v, std::size_t words) { return v > 0 && readable(word::at(v), 4 * words); }
inline bool writable_words(Word v, std::size_t words) { return v > 0 && writable(word::at(v), 4 * words); }
// A packed string: its length byte, then its characters.
bool readable_string(Word s);

}  // namespace word_memory
