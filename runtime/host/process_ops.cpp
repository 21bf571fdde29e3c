// SPDX-License-Identifier: MIT
// Operations on the process: a shell command, its id, its directory, its parameters.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "console_out.h"
#include "host_ops.h"
#include "host_state.h"
#include "word_memory.h"

namespace host_ops {

// A packed string holds at most 255 characters, so every command fits the 256-byte
// buffer. A command holding a zero byte would run only its first part: refused with -1,
// as is a command that is not a packed string in word memory.
Word shellcommand(Word* P, Word*)
{
    Word s = sys_arg(P, 1);
    if (!word_memory::readable_string(s)) return -1;
    char command[256];
    int n = word::length(s);
    std::memcpy(command, &word::byte(s, 1), static_cast<std::size_t>(n));
    command[n] = '\0';
    if (std::strlen(command) != static_cast<std::size_t>(n)) return -1;
    // The command writes to the same standard output: the console's text so far goes first.
    console_out::flush();
    return std::system(command);
}

Word processid(Word*, Word*) { return static_cast<Word>(getpid()); }

// The current directory as a packed string in v (at least 64 words). A directory that
// cannot be reported within 255 characters leaves the empty string and answers -1.
Word getcwdname(Word* P, Word*)
{
    Word v = sys_arg(P, 1);
    if (!word_memory::writable_words(v, 64)) return -1;
    char name[256];
    if (!getcwd(name, sizeof name)) {
        word::byte(v, 0) = 0;
        return -1;
    }
    std::size_t n = std::strlen(name);
    word::byte(v, 0) = static_cast<unsigned char>(n);
    std::memcpy(&word::byte(v, 1), name, n);
    return 0;
}

Word getparms(Word*, Word*) { return host::parms; }

}  // namespace host_ops
