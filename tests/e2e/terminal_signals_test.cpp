// SPDX-License-Identifier: MIT
// Signals that end a run at a terminal, the faults among them: each one puts the terminal
// back as it was and ends the process as that signal does, so that a shell sees the usual
// status; the interrupt, sent or typed, keeps its own message and status 20. A run in a
// background process group leaves the terminal's modes alone and is never stopped by setting
// them.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <string>

#include "run_program.h"
#include "terminal_session.h"
#include "word/sanitizer.h"

namespace {

// qemu-user reports on standard error (the terminal) that the program it runs has ended by
// a signal that dumps core: a line of its own, not the program's.
std::string without_emulator_report(std::string out)
{
    if (!under_emulator()) return out;
    std::size_t at = out.find("qemu: uncaught target signal");
    if (at != std::string::npos) out.erase(at, out.find('\n', at) + 1 - at);
    return out;
}

TEST(TerminalSignals, EachSignalThatEndsARunRestoresTheTerminal)
{
    // SIGQUIT ends with a core dump by default: none is wanted from a test.
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    const std::string ready = "ready\r\r\n";
    struct Case {
        int sig;
        int status;
        std::string out;
    } cases[] = {
        {SIGINT, 20, ready + "SIGINT received\r\n"},
        {SIGHUP, 128 + SIGHUP, ready},
        {SIGQUIT, 128 + SIGQUIT, ready},
        {SIGPIPE, 128 + SIGPIPE, ready},
        {SIGTERM, 128 + SIGTERM, ready},
        {SIGALRM, 128 + SIGALRM, ready},
        {SIGVTALRM, 128 + SIGVTALRM, ready},
        {SIGPROF, 128 + SIGPROF, ready},
        {SIGUSR1, 128 + SIGUSR1, ready},
        {SIGUSR2, 128 + SIGUSR2, ready},
        {SIGXCPU, 128 + SIGXCPU, ready},
        {SIGXFSZ, 128 + SIGXFSZ, ready},
        // The faults, sent from outside as a crash would raise them.
        {SIGSEGV, 128 + SIGSEGV, ready},
        {SIGBUS, 128 + SIGBUS, ready},
        {SIGFPE, 128 + SIGFPE, ready},
        {SIGILL, 128 + SIGILL, ready},
        {SIGABRT, 128 + SIGABRT, ready},
        {SIGSYS, 128 + SIGSYS, ready},
    };
    for (const Case& c : cases) {
        // The sanitizer build keeps its own handlers of these, which report and exit.
        if (word_asan_build && (c.sig == SIGSEGV || c.sig == SIGBUS || c.sig == SIGFPE)) continue;
        TerminalSession session(test_program("read_keys"), {});
        ASSERT_TRUE(session.wait_for(ready)) << strsignal(c.sig);
        ASSERT_FALSE(same_attributes(session.before(), session.attributes())) << strsignal(c.sig);
        // Waiting for a key: memcheck cannot take a fault signal from outside while the
        // program runs.
        ASSERT_TRUE(session.wait_until_asleep()) << strsignal(c.sig);
        session.send_signal(c.sig);
        EXPECT_EQ(session.finish(), c.status) << strsignal(c.sig);
        EXPECT_EQ(without_emulator_report(session.output()), c.out) << strsignal(c.sig);
        EXPECT_TRUE(same_attributes(session.before(), session.attributes())) << strsignal(c.sig);
    }
}

TEST(TerminalSignals, AReaderThatGoesEndsTheRunByTheSignalAndRestoresTheTerminal)
{
    // plexa -t | head -c 10 at a terminal: the trace meets a closed pipe.
    std::string run = shell_command(program("plexa")) + " -t -s 1000000";
    TerminalSession session("/bin/sh", {"-c", "(" + run + "; echo \"status $?\" >&2) | head -c 10 > /dev/null"});
    EXPECT_TRUE(session.wait_for("status ")) << session.output();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_NE(session.output().find("status " + std::to_string(128 + SIGPIPE)), std::string::npos) << session.output();
    EXPECT_TRUE(same_attributes(session.before(), session.attributes()));
}

TEST(TerminalSignals, ARunInABackgroundGroupLeavesTheTerminalAloneAndEnds)
{
    // With job control on, the shell starts the run in a process group of its own, which
    // is not the terminal's foreground group.
    std::string job = shell_command(program("plexa")) + " -n 3 -s 20 -p 5";
    TerminalSession session("/bin/sh", {"-c", "set -m; " + job + " & wait $!; echo \"status $?\""});
    EXPECT_TRUE(session.wait_for("status ")) << session.output();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_NE(session.output().find("Messages processed: 19\r\r\n"), std::string::npos) << session.output();
    EXPECT_NE(session.output().find("status 0\r\n"), std::string::npos) << session.output();
    EXPECT_TRUE(same_attributes(session.before(), session.attributes()));
}

// The interrupt key, typed at the terminal: the handler's message, status 20 and the
// terminal as it was, also after input and in the middle of a long run of tarvo.
TEST(Interrupt, KeyEndsTheRunAndRestoresTheTerminal)
{
    TerminalSession session(test_program("read_keys"), {});
    ASSERT_TRUE(session.wait_for("ready\r\r\n"));
    ASSERT_FALSE(same_attributes(session.before(), session.attributes()));
    session.type("\x03");
    int status = session.finish();
    EXPECT_EQ(session.output(), "ready\r\r\nSIGINT received\r\n");
    EXPECT_EQ(status, 20);
    EXPECT_TRUE(same_attributes(session.before(), session.attributes()));
}

TEST(Interrupt, KeyAfterInputKeepsWhatWasRead)
{
    TerminalSession session(test_program("read_keys"), {});
    ASSERT_TRUE(session.wait_for("ready\r\r\n"));
    session.type("ab");
    ASSERT_TRUE(session.wait_for("<98>"));
    session.type("\x03");
    EXPECT_EQ(session.finish(), 20);
    EXPECT_EQ(session.output(), "ready\r\r\na<97>b<98>SIGINT received\r\n");
    EXPECT_TRUE(same_attributes(session.before(), session.attributes()));
}

TEST(InterruptFault, KeyDuringALongTarvoRunRestoresTheTerminal)
{
    // A billion numbers through the chain: the run is still switching when the key comes.
    TerminalSession session(program("tarvo"), {"-k", "1000000000", "-n", "100"});
    ASSERT_TRUE(session.wait_for("copy coroutines"));
    ASSERT_FALSE(same_attributes(session.before(), session.attributes()));
    session.type("\x03");
    int status = session.finish();
    EXPECT_EQ(status, 20);
    const std::string& out = session.output();
    ASSERT_GE(out.size(), 17u);
    EXPECT_EQ(out.substr(out.size() - 17), "SIGINT received\r\n");
    EXPECT_EQ(out.find("Tarvo done"), std::string::npos);
    EXPECT_TRUE(same_attributes(session.before(), session.attributes()));
}

}  // namespace
