// SPDX-License-Identifier: MIT
#include "argument_string.h"

#include <cstring>

namespace argument_string {

std::size_t build(int argc, char** argv, unsigned char* out, std::size_t capacity)
{
    std::size_t n = 0;
    // Counting goes on past capacity while storing stops, so five characters with capacity 3 store
    // three and leave n at 5.
    auto put = [&](char c) {
        if (n < capacity) out[n] = static_cast<unsigned char>(c);
        ++n;
    };
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (i > 1) put(' ');
        bool quoted = std::strpbrk(a, " \n") != nullptr;
        if (quoted) put('"');
        for (; *a; ++a) {
            // A newline grows to two characters: a, newline, b becomes "a*nb", six with its
            // quotes.
            if (*a == '\n') {
                put('*');
                put('n');
            } else {
                put(*a);
            }
        }
        if (quoted) put('"');
    }
    // No terminating zero is stored; only this count marks the end.
    return n;
}

}  // namespace argument_string
