// SPDX-License-Identifier: MIT
#include "file_names.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "file_handles.h"
#include "word_memory.h"

namespace file_names {

Word prefix = 0;

namespace {

// Appends the characters of packed string s to out at *n, turning the characters in
// `to_slash` into slashes. False if s is not a string or they do not fit.
bool append(Word s, const char* to_slash, char (&out)[name_capacity], std::size_t* n)
{
    if (!word_memory::readable_string(s)) return false;
    int len = word::length(s);
    for (int i = 1; i <= len; ++i) {
        char c = static_cast<char>(word::byte(s, i));
        if (c == '\0' || *n + 1 >= name_capacity) return false;
        out[(*n)++] = std::strchr(to_slash, c) ? '/' : c;
    }
    return true;
}

bool finish(char (&out)[name_capacity], std::size_t n)
{
    out[n] = '\0';
    return true;
}

}  // namespace

bool open_name(Word name, char (&out)[name_capacity])
{
    if (!word_memory::readable_string(name)) return false;
    std::size_t n = 0;
    bool absolute = word::length(name) > 0 && word::byte(name, 1) == '/';
    if (prefix != 0 && !absolute) {
        if (!append(prefix, "\\:", out, &n)) return false;
        if (n == 0 || out[n - 1] != '/') {
            if (n + 1 >= name_capacity) return false;
            out[n++] = '/';
        }
    }
    return append(name, "\\:", out, &n) && finish(out, n);
}

bool plain_name(Word name, char (&out)[name_capacity])
{
    std::size_t n = 0;
    return append(name, "\\", out, &n) && finish(out, n);
}

bool exact_name(Word name, char (&out)[name_capacity])
{
    std::size_t n = 0;
    return append(name, "", out, &n) && finish(out, n);
}

int open_in_path(const char* name, const char* variable)
{
    int fd = file_handles::adopt(::open(name, O_RDONLY | O_CLOEXEC));
    if (fd >= 0 || !variable || name[0] == '/') return fd;
    const char* list = std::getenv(variable);
    if (!list) return -1;
    std::size_t name_length = std::strlen(name);
    char joined[joined_capacity];
    for (const char* p = list; *p;) {
        if (*p == ':') {
            ++p;
            continue;
        }
        std::size_t entry = std::strcspn(p, ":");
        bool slash = p[entry - 1] == '/';
        // A directory joined to the name that would not fit is skipped, as the host
        // would refuse a name that long.
        if (entry + !slash + name_length < joined_capacity) {
            std::memcpy(joined, p, entry);
            std::size_t n = entry;
            if (!slash) joined[n++] = '/';
            std::memcpy(joined + n, name, name_length + 1);
            fd = file_handles::adopt(::open(joined, O_RDONLY | O_CLOEXEC));
            if (fd >= 0) return fd;
        }
        p += entry;
    }
    return -1;
}

}  // namespace file_names
