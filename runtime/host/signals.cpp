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
// SIGTRAP is left to debuggers, the real-time signals to the C library.
constexpr int ending_signals[] = {SIGHUP,  SIGQUIT, SIGPIPE, SIGTERM, SIGALRM, SIGVTALRM,
                                  SIGPROF, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ};

// The faults, which end the process with a core by default: what the program wrote before
// one must still reach standard output.
constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS};

struct sigaction old_handler;

// SIGINT, the ending signals and the faults: while one handler runs, the others wait (a
// fault inside a handler then ends the process at once).
sigset_t handled_signals;

// The signals can come while word-level code runs on a coroutine's small machine stack,
// which has no room for the kernel's signal frame: the handlers run on a stack of their own.
alignas(16) char handler_stack[64 * 1024];

// The terminal as it was, then the signal again with its default action, so the process
// ends as it would have without a handler (a core where one is due).
[[noreturn]] void end_by_default_action(int sig)
{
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

// The interrupt's own end: the message, the old handler back, the terminal restored.
[[noreturn]] void end_by_interrupt()
{
    static const char message[] = "SIGINT received\n";
    console_out::message_before_end(message, sizeof message - 1);
    struct sigaction replaced;
    sigaction(SIGINT, &old_handler, &replaced);
    old_handler = replaced;
    close_keyb();
    reset_input_mode();
    _exit(interrupt_status);
}

// Once the console's gathered bytes are written. Everything here is safe in a signal
// handler; no word-level buffer is flushed.
[[noreturn]] void end_run(int sig)
{
    if (sig == SIGINT) end_by_interrupt();
    end_by_default_action(sig);
}

extern "C" void end_by_signal(int sig)
{
    int ending = console_out::take_signal(sig, true);
    if (ending != 0) end_run(ending);
}

// A fault that the processor raised comes back as soon as the handler returns, so it
// cannot be kept for the end of a write; one sent by kill or abort can.
extern "C" void end_by_fault(int sig, siginfo_t* info, void*)
{
    bool from_processor = info != nullptr && info->si_code > 0;
    int ending = console_out::take_signal(sig, !from_processor);
    if (ending != 0) end_run(ending);
}

bool default_action_in_force(int sig)
{
    struct sigaction current;
    return sigaction(sig, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
           current.sa_handler == SIG_DFL;
}

}  // namespace

// SIGINT: the console's gathered bytes, the message, the old handler back, the terminal
// restored, the end.
extern "C" void handler(int sig)
{
    int ending = console_out::take_signal(sig, true);
    if (ending != 0) end_run(ending);
}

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
    for (int sig : fault_signals) sigaddset(&handled_signals, sig);
    action.sa_mask = handled_signals;
    console_out::on_signals(handled_signals, end_run);

    action.sa_handler = handler;
    sigaction(SIGINT, &action, &old_handler);
    action.sa_handler = end_by_signal;
    for (int sig : ending_signals) {
        struct sigaction current;
        if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        sigaction(sig, &action, nullptr);
    }
    // A handler already there is a sanitizer's, which writes its own report of the fault
    // (the console's bytes first, see __asan_on_error): it stays.
    action.sa_flags |= SA_SIGINFO;
    action.sa_sigaction = end_by_fault;
    for (int sig : fault_signals)
        if (default_action_in_force(sig)) sigaction(sig, &action, nullptr);
}

}  // namespace signals
