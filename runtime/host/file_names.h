// SPDX-License-Identifier: MIT
// How a packed-string name becomes a host file name.
#pragma once

#include <cstddef>

#include "word/word.h"

namespace file_names {

// The host buffers hold at most this many characters and a zero byte.
constexpr std::size_t name_capacity = 256;
constexpr std::size_t joined_capacity = 1024;

// The name prefix for open names: the word address of a packed string, or 0.
extern Word prefix;

// Open names: the prefix (when set and the name does not begin with '/'), then the name,
// with every backslash and colon turned into a slash. False, and nothing usable in `out`,
// when the name is 0, holds a zero byte (it would name another host file) or does not fit.
bool open_name(Word name, char (&out)[name_capacity]);
// Plain names: backslashes turned into slashes, colons kept, no prefix.
bool plain_name(Word name, char (&out)[name_capacity]);
// The characters of a packed string as they stand.
bool exact_name(Word name, char (&out)[name_capacity]);

// Opens `name` for reading, else (when `variable` is given and the name is relative)
// tries each directory listed in that environment variable. Answers the descriptor or -1.
int open_in_path(const char* name, const char* variable);

}  // namespace file_names
