// SPDX-License-Identifier: MIT
#include "signals.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "console_out.h"
#include "keyboard/ruvel.h"

namespace {

constexpr int interrupt_status = 20;

// Every signal besides the interrupt whose default action ends the process and that can
// come from outside: a hang-up, the quit key, a reader gone, kill, timers and limits.
constexpr int ending_signals[] = {SIGHUP, SIGQUIT, SIGPIPE, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ};

struct sigaction old_handler;

// SIGINT and the ending signals: while one handler runs, the others wait.
sigset_t handled_signals;

// The signals can come while word-level code runs on a coroutine's small machine stack,
// which has no room for the kernel's signal frame: the handlers run on a stack of their own.
alignas(16) char handler_stack[64 * 1024];

// The console's gathered bytes, the terminal as it was, then the signal again with its
// default action, so the process ends as it would have without this handler. Everything
// here is safe in a signal handler.
extern "C" void end_by_signal(int sig)
{
    if (!console_out::flush_in_handler(sig)) return;
    reset_input_mode();
    struct sigaction fallback;
    std::memset(&fallback, 0, sizeof fallback);
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(sig, &fallback, nullptr);
    raise(sig);  // pending until the mask below lets it through
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    _exit(128 + sig);
}

}  // namespace

// SIGINT: the console's gathered bytes, the message, the old handler back, the terminal
// restored, the end. Everything here is safe in a signal handler; no word-level buffer is
// flushed.
extern "C" void handler(int sig)
{
    if (!console_out::flush_in_handler(sig)) return;
    static const char message[] = "SIGINT received\n";
    console_out::direct(message, sizeof message - 1);
    struct sigaction replaced;
    sigaction(SIGINT, &old_handler, &replaced);
    old_handler = replaced;
    close_keyb();
    reset_input_mode();
    _exit(interrupt_status);
}

namespace {

// A signal that came while the console's bytes were being written, once the write is back:
// the run ends as the handler would have ended it, with no other handler coming between.
void end_run(int sig)
{
    sigprocmask(SIG_BLOCK, &handled_signals, nullptr);
    if (sig == SIGINT)
        handler(sig);
    else
        end_by_signal(sig);
}

}  // namespace

namespace signals {

void install()
{
    stack_t own_stack{};
    own_stack.ss_sp = handler_stack;
    own_stack.ss_size = sizeof handler_stack;
    bool on_own_stack = sigaltstack(&own_stack, nullptr) == 0;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_flags = on_own_stack ? SA_ONSTACK : 0;
    // One handler at a time: a second signal waits until the first has ended the process.
    sigemptyset(&handled_signals);
    sigaddset(&handled_signals, SIGINT);
    for (int sig : ending_signals) sigaddset(&handled_signals, sig);
    action.sa_mask = handled_signals;
    console_out::on_kept_signal(end_run);

    action.sa_handler = handler;
    sigaction(SIGINT, &action, &old_handler);
    action.sa_handler = end_by_signal;
    for (int sig : ending_signals) {
        struct sigaction current;
        if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        sigaction(sig, &action, nullptr);
    }
}

}  // namespace signals
