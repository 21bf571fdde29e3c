// SPDX-License-Identifier: MIT
// The dispatcher's file operations. A handle is the host descriptor itself.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bitset>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "file_handles.h"
#include "file_helpers.h"
#include "file_names.h"
#include "host_ops.h"
#include "word_memory.h"

namespace file_handles {

int adopt(int fd)
{
    if (fd < 0 || fd > 2) return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

}  // namespace file_handles

namespace {

using file_names::name_capacity;

char first_name[name_capacity];
char second_name[name_capacity];

Word handle_of(int fd) { return fd < 0 ? 0 : static_cast<Word>(fd); }

// The byte range a transfer touches must lie in word memory.
unsigned char* transfer_buffer(Word v, Word count, bool for_writing_into)
{
    if (v <= 0 || count < 0) return nullptr;
    void* p = word::at(v);
    auto n = static_cast<std::size_t>(count);
    bool ok = for_writing_into ? word_memory::writable(p, n) : word_memory::readable(p, n);
    return ok ? static_cast<unsigned char*>(p) : nullptr;
}

Word open_with(Word name, int flags)
{
    if (!file_names::open_name(name, first_name)) return 0;
    return handle_of(file_handles::adopt(::open(first_name, flags | O_CLOEXEC, 0666)));
}

// Output opened on the process's own standard output or error. Opened afresh, a file that
// standard output was sent to would be emptied (also one opened for appending) and written
// from its start, under the console's bytes; so such a stream takes a copy of the descriptor
// instead, sharing its offset and its append mode, and its handle refuses to be positioned,
// so that the stream writes in order like a pipe. The copies are marked by descriptor; one
// that would land beyond the marks is refused, as a file that cannot be opened.
std::bitset<1024> standard_copies;

int standard_stream_named(const char* name)
{
    static const struct {
        const char* name;
        int fd;
    } names[] = {{"/dev/stdout", 1}, {"/dev/stderr", 2}, {"/dev/fd/1", 1},
                 {"/dev/fd/2", 2},   {"/proc/self/fd/1", 1}, {"/proc/self/fd/2", 2}};
    for (const auto& n : names)
        if (std::strcmp(name, n.name) == 0) return n.fd;
    return -1;
}

bool is_standard_copy(int fd) { return fd >= 0 && static_cast<std::size_t>(fd) < standard_copies.size() && standard_copies[fd]; }

// A pipe, FIFO or terminal gives what it has so far; waiting for the whole count would hold
// back a line until thousands more arrive.
bool delivers_in_pieces(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode);
}

}  // namespace

namespace host_ops {

// Reads until the count is reached or the file ends (for a pipe, until it has nothing more
// for now); -1 if the read fails at once.
Word fileread(Word* P, Word*)
{
    Word count = sys_arg(P, 3);
    unsigned char* buf = transfer_buffer(sys_arg(P, 2), count, true);
    if (!buf) return -1;
    Word got = 0;
    while (got < count) {
        ssize_t n = ::read(sys_arg(P, 1), buf + got, static_cast<std::size_t>(count - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return got > 0 ? got : -1;
        if (n == 0) break;
        got += static_cast<Word>(n);
        if (got < count && delivers_in_pieces(sys_arg(P, 1))) break;
    }
    return got;
}

// Writes the whole count; -1 if the host refuses any of it (a full disc, say).
Word filewrite(Word* P, Word*)
{
    Word count = sys_arg(P, 3);
    const unsigned char* buf = transfer_buffer(sys_arg(P, 2), count, false);
    if (!buf) return -1;
    Word put = 0;
    while (put < count) {
        ssize_t n = ::write(sys_arg(P, 1), buf + put, static_cast<std::size_t>(count - put));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        put += static_cast<Word>(n);
    }
    return put;
}

Word openinput(Word* P, Word*)
{
    if (!file_names::open_name(sys_arg(P, 1), first_name)) return 0;
    Word variable = sys_arg(P, 2);
    bool search = variable != 0 && file_names::exact_name(variable, second_name);
    return handle_of(file_names::open_in_path(first_name, search ? second_name : nullptr));
}

Word openoutput(Word* P, Word*)
{
    if (!file_names::open_name(sys_arg(P, 1), first_name)) return 0;
    int standard = standard_stream_named(first_name);
    if (standard < 0) return handle_of(file_handles::adopt(::open(first_name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)));
    int copy = fcntl(standard, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) return 0;
    if (static_cast<std::size_t>(copy) >= standard_copies.size()) {
        ::close(copy);
        return 0;
    }
    standard_copies[copy] = true;
    return handle_of(copy);
}

// An existing file is opened as it is; a missing one is created empty. A file that appears
// between the two attempts is opened, not emptied.
Word openupdate(Word* P, Word*)
{
    Word h = open_with(sys_arg(P, 1), O_RDWR);
    return h != 0 ? h : open_with(sys_arg(P, 1), O_RDWR | O_CREAT);
}

Word closefile(Word* P, Word*)
{
    int fd = sys_arg(P, 1);
    if (is_standard_copy(fd)) standard_copies[fd] = false;
    return ::close(fd) == 0 ? 1 : 0;
}

Word erasefile(Word* P, Word*)
{
    return file_names::plain_name(sys_arg(P, 1), first_name) && ::unlink(first_name) == 0 ? 1 : 0;
}

Word retitlefile(Word* P, Word*)
{
    return file_names::plain_name(sys_arg(P, 1), first_name) && file_names::plain_name(sys_arg(P, 2), second_name) &&
                   ::rename(first_name, second_name) == 0
               ? 1
               : 0;
}

Word filedate(Word* P, Word*)
{
    struct stat st;
    if (!file_names::plain_name(sys_arg(P, 1), first_name) || ::stat(first_name, &st) != 0) return 0;
    return static_cast<Word>(st.st_mtime);
}

Word putprefix(Word* P, Word*) { return file_names::prefix = sys_arg(P, 1); }

Word readprefix(Word*, Word*) { return file_names::prefix; }

Word seekfile(Word* P, Word*)
{
    Word pos = sys_arg(P, 2);
    if (pos < 0 || is_standard_copy(sys_arg(P, 1))) return FALSE;
    return ::lseek(sys_arg(P, 1), pos, SEEK_SET) == pos ? TRUE : FALSE;
}

Word tellfile(Word* P, Word*)
{
    off_t at = ::lseek(sys_arg(P, 1), 0, SEEK_CUR);
    return at < 0 || at > INT_MAX ? -1 : static_cast<Word>(at);
}

// A file longer than the largest word cannot be measured in one: -1, as for a position
// that could not be restored. A directory has no length either, whatever its end offset
// says (ext4 gives a 64-bit process 2^63 - 1 and a 32-bit one 2^31 - 1, which would fit).
Word filelength(Word* P, Word*)
{
    int fd = sys_arg(P, 1);
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) return -1;
    off_t here = ::lseek(fd, 0, SEEK_CUR);
    off_t size = ::lseek(fd, 0, SEEK_END);
    if (here < 0 || ::lseek(fd, here, SEEK_SET) != here) return -1;
    return size < 0 || size > INT_MAX ? -1 : static_cast<Word>(size);
}

}  // namespace host_ops

extern "C" {

Word newfno(Word handle) { return handle; }
Word freefno(Word handle) { return handle; }
Word findfp(Word handle) { return handle; }

int relfilename(const char* name) { return name[0] != '/' ? 1 : 0; }

int pathinput(const char* name, const char* variable) { return file_names::open_in_path(name, variable); }

}
