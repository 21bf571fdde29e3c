// SPDX-License-Identifier: MIT
#include "ruvel.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

termios saved_attributes;
// The mode of the run, applied again whenever the run comes back from a stop.
termios run_mode;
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

// The terminal's modes are the foreground's to set. A terminal that is not the controlling
// one (tcgetpgrp fails) has no foreground to leave them to.
bool in_foreground()
{
    pid_t foreground = tcgetpgrp(STDIN_FILENO);
    return foreground == -1 || foreground == getpgrp();
}

struct sigaction stop_action;

// Ctrl-Z: the shell gets its terminal back as it was before the run, then the process stops
// as it would have without this handler. SIGCONT waits until the handler is back in place.
extern "C" void stop_for_the_shell(int sig)
{
    int saved_errno = errno;
    if (in_foreground()) apply(TCSANOW, saved_attributes);
    struct sigaction stop_by_default;
    std::memset(&stop_by_default, 0, sizeof stop_by_default);
    stop_by_default.sa_handler = SIG_DFL;
    sigemptyset(&stop_by_default.sa_mask);
    sigaction(sig, &stop_by_default, nullptr);
    raise(sig);  // pending until the mask below lets it through
    sigset_t only, before;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, &before);
    // Continued.
    sigprocmask(SIG_SETMASK, &before, nullptr);
    sigaction(sig, &stop_action, nullptr);
    errno = saved_errno;
}

// fg (or any continuing): the run's mode again, unless the run now lies in the background,
// where the terminal belongs to the foreground.
extern "C" void resume_the_run(int)
{
    int saved_errno = errno;
    if (in_foreground()) apply(TCSANOW, run_mode);
    errno = saved_errno;
}

// As full-screen terminal programs do. A stop the process inherited as ignored stays
// ignored. A key being read or a write of the console goes on across the stop.
void handle_stop_and_continue()
{
    std::memset(&stop_action, 0, sizeof stop_action);
    stop_action.sa_flags = SA_RESTART | SA_ONSTACK;
    sigemptyset(&stop_action.sa_mask);
    sigaddset(&stop_action.sa_mask, SIGTSTP);
    sigaddset(&stop_action.sa_mask, SIGCONT);
    struct sigaction resume_action = stop_action;
    stop_action.sa_handler = stop_for_the_shell;
    resume_action.sa_handler = resume_the_run;
    struct sigaction current;
    if (sigaction(SIGTSTP, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
        sigaction(SIGTSTP, &stop_action, nullptr);
    sigaction(SIGCONT, &resume_action, nullptr);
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
    // the terminal to the foreground.
    if (!in_foreground()) return;
    if (tcgetattr(STDIN_FILENO, &saved_attributes) != 0) return;
    attributes_saved = 1;
    std::atexit(reset_input_mode);
    termios mode;
    tcgetattr(STDIN_FILENO, &mode);
    mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    run_mode = mode;
    handle_stop_and_continue();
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
