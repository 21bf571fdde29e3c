// SPDX-License-Identifier: MIT
#include "ruvel.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

termios saved_attributes;
volatile int attributes_saved = 0;

// Changing a terminal's modes from a background process group raises SIGTTOU, which
// stops the process: with it blocked the change is made and nothing stops. Safe in a
// signal handler.
void apply(int when, const termios& mode)
{
    sigset_t ttou, before;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &before);
    tcsetattr(STDIN_FILENO, when, &mode);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

extern "C" {

void reset_input_mode(void)
{
    if (attributes_saved) apply(TCSANOW, saved_attributes);
}

void set_input_mode(void)
{
    if (!isatty(STDIN_FILENO)) return;
    // A run in a background process group (a job started with &, or under timeout) leaves
    // the terminal to the foreground: its modes are the foreground's to set. A terminal
    // that is not the controlling one (tcgetpgrp fails) has no foreground to leave it to.
    pid_t foreground = tcgetpgrp(STDIN_FILENO);
    if (foreground != -1 && foreground != getpgrp()) return;
    if (tcgetattr(STDIN_FILENO, &saved_attributes) != 0) return;
    attributes_saved = 1;
    std::atexit(reset_input_mode);
    termios mode;
    tcgetattr(STDIN_FILENO, &mode);
    mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    apply(TCSAFLUSH, mode);
}

int init_keyb(void)
{
    if (!isatty(STDIN_FILENO)) return 0;
    set_input_mode();
    // A terminal whose modes were left alone echoes for itself.
    return attributes_saved ? 1 : 0;
}

int close_keyb(void) { return 0; }

int intflag(void) { return 0; }

int Readch(void)
{
    unsigned char c;
    ssize_t n;
    for (;;) {
        n = read(STDIN_FILENO, &c, 1);
        if (n >= 0) break;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) break;
        // Standard input that will not wait (O_NONBLOCK) has no byte yet: wait for one.
        pollfd p{STDIN_FILENO, POLLIN, 0};
        while (poll(&p, 1, -1) < 0 && errno == EINTR) {
        }
    }
    if (n != 1 || c == 4) return -1;
    return static_cast<signed char>(c);
}

}  // extern "C"
