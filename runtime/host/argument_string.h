// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

namespace argument_string {

// Builds the characters of the argument string from argv[1] to argv[argc - 1]: the
// arguments separated by single blanks, an argument holding a blank or a newline enclosed
// in double quotes with each newline written as "*n". Writes at most `capacity` characters
// to `out` and answers how many the whole string has (more than capacity: it did not fit).
std::size_t build(int argc, char** argv, unsigned char* out, std::size_t capacity);

}  // namespace argument_string
