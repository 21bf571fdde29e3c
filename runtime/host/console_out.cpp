// SPDX-License-Identifier: MIT
#include "console_out.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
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
// the write has taken, so it leaves the writing to the main path and keeps its signal. The
// first signal kept is the one the run ends by.
volatile sig_atomic_t writing = 0;
volatile sig_atomic_t kept_signal = 0;
void (*end_run_by)(int) = nullptr;

// The signals whose handlers end the run; one of them pending means someone is waiting
// for that end, and the handlers' writes stop waiting for standard output.
sigset_t ending_signals;
// How many signals the handlers have taken: from the second on, nothing waits.
volatile sig_atomic_t signals_taken = 0;

// A reader that has stopped reading must not keep a signal from ending the run: the
// handlers wait for standard output about a second in all, in slices short enough to
// notice a second signal at once.
constexpr int patience_seconds = 1;
constexpr int wait_slice_ms = 20;
timespec deadline{};
volatile sig_atomic_t deadline_set = 0;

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

// Whether the handlers may still wait for standard output: not once a second signal has
// come (taken, or pending behind the one being handled), nor after their patience is spent.
// The deadline is set by the first wait, so that every wait of the end shares it.
long patience_left_ms()
{
    if (signals_taken > 1) return 0;
    sigset_t pending;
    if (sigpending(&pending) == 0)
        for (int sig = 1; sig < NSIG; ++sig)
            if (sigismember(&pending, sig) == 1 && sigismember(&ending_signals, sig) == 1) return 0;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (!deadline_set) {
        deadline = now;
        deadline.tv_sec += patience_seconds;
        deadline_set = 1;
    }
    long ms = (deadline.tv_sec - now.tv_sec) * 1000 + (deadline.tv_nsec - now.tv_nsec) / 1000000;
    return ms > 0 ? ms : 0;
}

// True once fd can take bytes, false when the patience is spent first.
bool wait_patiently(int fd)
{
    for (;;) {
        long ms = patience_left_ms();
        if (ms == 0) return false;
        pollfd p{fd, POLLOUT, 0};
        int ready = poll(&p, 1, ms < wait_slice_ms ? static_cast<int>(ms) : wait_slice_ms);
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

// How the handlers reach standard output without ever blocking in a write: every wait is
// then a poll that their patience bounds.
enum class Reach {
    as_is,      // it will not wait (O_NONBLOCK), or never for long (a file)
    socket,     // send with MSG_DONTWAIT
    reopened,   // a second open of it with O_NONBLOCK, which leaves the flags of the
                // description it shares with others alone
    by_polling  // no second open: a poll, then at most PIPE_BUF bytes, which a pipe with
                // room takes whole
};

Reach reach_standard_output(int& fd)
{
    fd = 1;
    int flags = fcntl(1, F_GETFL);
    struct stat st;
    if (flags < 0 || fstat(1, &st) != 0) return Reach::as_is;
    if ((flags & O_NONBLOCK) != 0 || S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) return Reach::as_is;
    if (S_ISSOCK(st.st_mode)) return Reach::socket;
    int second = open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (second < 0) return Reach::by_polling;
    fd = second;
    return Reach::reopened;
}

// Writes as much of the bytes as standard output takes before a write fails or the
// patience is spent. Safe in a signal handler.
void write_patiently(const unsigned char* p, std::size_t n)
{
    int fd;
    Reach reach = reach_standard_output(fd);
    while (n > 0) {
        std::size_t chunk = n;
        if (reach == Reach::by_polling) {
            if (!wait_patiently(fd)) break;
            if (chunk > PIPE_BUF) chunk = PIPE_BUF;
        }
        ssize_t w = reach == Reach::socket ? send(fd, p, chunk, MSG_DONTWAIT) : ::write(fd, p, chunk);
        if (w > 0) {
            p += w;
            n -= static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_patiently(fd)) continue;
        break;
    }
    if (reach == Reach::reopened) close(fd);
}

// What is gathered and not yet written, from a handler or on the way to the end the
// handler would have made; nothing is written twice, since the main path is not writing.
void write_before_end()
{
    std::size_t from = flushed.load(std::memory_order_acquire);
    std::size_t to = filled.load(std::memory_order_acquire);
    if (failure == 0 && from < to) {
        write_patiently(buffer + from, to - from);
        flushed.store(to, std::memory_order_release);
    }
}

// A signal kept while the buffer was being written: the rest of it goes out as it would
// have from the handler, and the run ends by it. The other signals wait from here, so that
// none ends the run by itself in between; one that came after writing ended still ends it
// by the kept signal (see take_signal).
void hand_over_kept_signal()
{
    sigprocmask(SIG_BLOCK, &ending_signals, nullptr);
    writing = 0;
    write_before_end();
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
        // A signal that came after the last write had returned, before writing ended.
        if (kept_signal != 0) hand_over_kept_signal();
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

int take_signal(int sig, bool may_keep)
{
    signals_taken = signals_taken + 1;
    if (writing && may_keep) {
        if (kept_signal == 0) kept_signal = sig;
        return 0;
    }
    int ending = kept_signal != 0 ? kept_signal : sig;
    write_before_end();
    return ending;
}

void on_signals(const sigset_t& ending, void (*end_run)(int))
{
    ending_signals = ending;
    end_run_by = end_run;
}

void message_before_end(const char* s, std::size_t n)
{
    if (failure == 0) write_patiently(reinterpret_cast<const unsigned char*>(s), n);
}

// No report from here: the run ends right after.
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
