#include "console_out.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace console_out {
namespace {

constexpr std::size_t capacity = 16384;
unsigned char buffer[capacity];
std::size_t filled = 0;

void write_all(const unsigned char* p, std::size_t n)
{
    while (n > 0) {
        ssize_t w = ::write(1, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;  // standard output is gone: the bytes cannot go anywhere
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

}  // namespace

void flush()
{
    write_all(buffer, filled);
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

void direct(const char* s, std::size_t n) { write_all(reinterpret_cast<const unsigned char*>(s), n); }

}  // namespace console_out
