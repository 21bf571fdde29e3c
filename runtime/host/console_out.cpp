#include "console_out.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace console_out {
namespace {

constexpr std::size_t capacity = 16384;
unsigned char buffer[capacity];
std::size_t filled = 0;

// The errno of the first console write that failed, 0 while none has; set ahead of any
// write when standard output was closed at start-up.
volatile int failure = 0;
bool reported = false;

// EAGAIN on a descriptor that will not wait means "not yet": wait until it can take bytes.
bool wait_until_writable()
{
    pollfd p{1, POLLOUT, 0};
    for (;;) {
        if (poll(&p, 1, -1) >= 0) return true;
        if (errno != EINTR) return false;
    }
}

// 0 once every byte is written, else the errno of the write that failed.
int write_all(const unsigned char* p, std::size_t n)
{
    while (n > 0) {
        ssize_t w = ::write(1, p, n);
        if (w > 0) {
            p += w;
            n -= static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_until_writable()) continue;
        return w < 0 ? errno : EIO;
    }
    return 0;
}

void append(char* line, std::size_t& used, std::size_t size, const char* s)
{
    while (*s && used < size) line[used++] = *s++;
}

// Once, on standard error; a standard error that fails as well leaves nothing to tell.
void report(int error)
{
    if (reported) return;
    reported = true;
    char line[160];
    std::size_t used = 0;
    append(line, used, sizeof line, "write error on standard output: ");
    const char* reason = strerrordesc_np(error);
    append(line, used, sizeof line, reason ? reason : "unknown error");
    append(line, used, sizeof line, "\n");
    ssize_t unused = ::write(2, line, used);
    (void)unused;
}

}  // namespace

void flush()
{
    if (failure == 0 && filled > 0) failure = write_all(buffer, filled);
    if (failure != 0 && filled > 0) report(failure);
    filled = 0;
}

void put(unsigned char c)
{
    if (filled == capacity) flush();
    buffer[filled++] = c;
}

void put_console(Word ch)
{
    if (ch == 10) put(13);
    put(static_cast<unsigned char>(ch & 255));
}

void text(const char* s)
{
    while (*s) put(static_cast<unsigned char>(*s++));
}

void number(long n)
{
    char digits[24];
    int k = 0;
    unsigned long m = n < 0 ? 0ul - static_cast<unsigned long>(n) : static_cast<unsigned long>(n);
    do digits[k++] = static_cast<char>('0' + m % 10);
    while ((m /= 10) != 0);
    if (n < 0) put('-');
    while (k > 0) put(static_cast<unsigned char>(digits[--k]));
}

// No report from here: this runs in signal handlers, and the run ends right after.
void direct(const char* s, std::size_t n)
{
    if (failure == 0) write_all(reinterpret_cast<const unsigned char*>(s), n);
}

void treat_as_closed() { failure = EBADF; }

bool failed() { return reported; }

}  // namespace console_out
