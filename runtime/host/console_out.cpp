// SPDX-License-Identifier: MIT
#include "console_out.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "word/sanitizer.h"

namespace console_out {
namespace {

constexpr std::size_t capacity = 64 * 1024;
unsigned char buffer[capacity];

// Bytes [flushed, filled) of the buffer are still to be written. The stores are ordered
// (release) so that a signal handler, which runs between any two of them, always finds
// bytes that are in the buffer and have not been written yet.
std::atomic<std::size_t> filled{0};
std::atomic<std::size_t> flushed{0};

// Set while the main path writes the buffer: a handler that comes then cannot know how much
// the write has taken, so it leaves the writing to the main path and keeps its signal.
volatile sig_atomic_t writing = 0;
volatile sig_atomic_t kept_signal = 0;
void (*end_run_by)(int) = nullptr;

// -1 until the first console operation ends: then 1 if standard output is a terminal.
int terminal = -1;

// The errno of the first console write that failed, 0 while none has; set ahead of any
// write when standard output was closed at start-up.
volatile int failure = 0;
bool reported = false;

// EAGAIN on a descriptor that will not wait means "not yet": wait until it can take bytes.
// A signal that comes meanwhile ends the wait, so that the caller can look at it.
bool wait_until_writable()
{
    pollfd p{1, POLLOUT, 0};
    return poll(&p, 1, -1) >= 0 || errno == EINTR;
}

// 0 once every byte is written, else the errno of the write that failed. Safe in a
// signal handler.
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

// A signal kept while the buffer was being written: the rest of it goes out from the
// procedure that ends the run, as it would have from the handler.
void hand_over_kept_signal()
{
    writing = 0;
    end_run_by(kept_signal);
}

// The main path's write of [flushed, end), with flushed moved on after every write that
// took bytes; 0 once written, else the errno of the write that failed.
int write_gathered(std::size_t end)
{
    for (;;) {
        std::size_t from = flushed.load(std::memory_order_relaxed);
        if (from >= end) return 0;
        ssize_t w = ::write(1, buffer + from, end - from);
        int error = w < 0 ? errno : 0;
        if (w > 0) flushed.store(from + static_cast<std::size_t>(w), std::memory_order_release);
        if (kept_signal != 0) hand_over_kept_signal();
        if (w > 0 || error == EINTR) continue;
        if ((error == EAGAIN || error == EWOULDBLOCK) && wait_until_writable()) {
            if (kept_signal != 0) hand_over_kept_signal();
            continue;
        }
        return w < 0 ? error : EIO;
    }
}

void append_text(char* line, std::size_t& used, std::size_t size, const char* s)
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
    append_text(line, used, sizeof line, "write error on standard output: ");
    const char* reason = strerrordesc_np(error);
    append_text(line, used, sizeof line, reason ? reason : "unknown error");
    append_text(line, used, sizeof line, "\n");
    ssize_t unused = ::write(2, line, used);
    (void)unused;
}

void append(const unsigned char* p, std::size_t n)
{
    while (n > 0) {
        std::size_t at = filled.load(std::memory_order_relaxed);
        if (at == capacity) {
            flush();
            continue;
        }
        std::size_t k = n < capacity - at ? n : capacity - at;
        std::memcpy(buffer + at, p, k);
        filled.store(at + k, std::memory_order_release);
        p += k;
        n -= k;
    }
}

}  // namespace

void flush()
{
    // A sanitizer's report from inside a write of the buffer: that write goes on after it.
    if (writing) return;
    std::size_t end = filled.load(std::memory_order_relaxed);
    if (end == 0) return;
    if (failure == 0) {
        writing = 1;
        int error = write_gathered(end);
        if (error != 0) failure = error;
        writing = 0;
    }
    if (failure != 0) report(failure);
    // filled first: a handler in between finds flushed beyond filled, so nothing to write.
    filled.store(0, std::memory_order_release);
    flushed.store(0, std::memory_order_release);
}

void end_operation()
{
    if (terminal < 0) terminal = isatty(1) ? 1 : 0;
    if (terminal == 1) flush();
}

void put(unsigned char c)
{
    std::size_t at = filled.load(std::memory_order_relaxed);
    if (at == capacity) {
        flush();
        at = 0;
    }
    buffer[at] = c;
    filled.store(at + 1, std::memory_order_release);
}

void put_console(Word ch)
{
    if (ch == 10) put(13);
    put(static_cast<unsigned char>(ch & 255));
}

void put_console_bytes(const unsigned char* bytes, std::size_t n)
{
    static const unsigned char newline[2] = {13, 10};
    const unsigned char* end = bytes + n;
    // Room for the bytes even if every one is a newline (a console line, almost always):
    // the runs go straight into the buffer, which counts them once all are there.
    std::size_t at = filled.load(std::memory_order_relaxed);
    if (n <= (capacity - at) / 2) {
        unsigned char* out = buffer + at;
        while (bytes < end) {
            const void* found = std::memchr(bytes, 10, static_cast<std::size_t>(end - bytes));
            const unsigned char* stop = found ? static_cast<const unsigned char*>(found) : end;
            std::memcpy(out, bytes, static_cast<std::size_t>(stop - bytes));
            out += stop - bytes;
            if (!found) break;
            out[0] = 13;
            out[1] = 10;
            out += 2;
            bytes = stop + 1;
        }
        filled.store(static_cast<std::size_t>(out - buffer), std::memory_order_release);
        return;
    }
    while (bytes < end) {
        const void* found = std::memchr(bytes, 10, static_cast<std::size_t>(end - bytes));
        const unsigned char* stop = found ? static_cast<const unsigned char*>(found) : end;
        append(bytes, static_cast<std::size_t>(stop - bytes));
        if (!found) return;
        append(newline, 2);
        bytes = stop + 1;
    }
}

void text(const char* s)
{
    append(reinterpret_cast<const unsigned char*>(s), std::strlen(s));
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

bool flush_in_handler(int sig)
{
    if (writing) {
        kept_signal = sig;
        return false;
    }
    std::size_t from = flushed.load(std::memory_order_acquire);
    std::size_t to = filled.load(std::memory_order_acquire);
    if (failure == 0 && from < to) {
        write_all(buffer + from, to - from);
        flushed.store(to, std::memory_order_release);
    }
    return true;
}

void on_kept_signal(void (*end_run)(int)) { end_run_by = end_run; }

// No report from here: this runs in signal handlers, and the run ends right after.
void direct(const char* s, std::size_t n)
{
    if (failure == 0) write_all(reinterpret_cast<const unsigned char*>(s), n);
}

void treat_as_closed() { failure = EBADF; }

bool failed() { return reported; }

}  // namespace console_out

#if WORD_ASAN
// Called by AddressSanitizer as it finds a fault, before its report: the console bytes
// written so far come first.
extern "C" void __asan_on_error() { console_out::flush(); }
#endif
