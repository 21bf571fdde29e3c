// SPDX-License-Identifier: MIT
// The keyboard: single keys from a terminal with the program's own echo, bytes one by one
// from a file with no echo, and the terminal's attributes put back at the end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "run_program.h"
#include "terminal_session.h"

namespace {

// The run-time mode: line editing and echo off, one byte at a time, everything else as
// the terminal had it (the interrupt key still works).
void expect_single_key_mode(const termios& before, const termios& during)
{
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(during.c_lflag | ICANON | ECHO, before.c_lflag | ICANON | ECHO);
    EXPECT_NE(during.c_lflag & ISIG, 0u);
    EXPECT_EQ(during.c_cc[VMIN], 1);
    EXPECT_EQ(during.c_cc[VTIME], 0);
    EXPECT_EQ(during.c_iflag, before.c_iflag);
    EXPECT_EQ(during.c_oflag, before.c_oflag);
}

TEST(Keyboard, TerminalKeysAreEchoedByTheProgram)
{
    // Without the terminal's own carriage-return translation, keyrdch's is seen.
    TerminalSession session(test_program("read_keys"), {"4"}, [](termios& t) { t.c_iflag &= ~ICRNL; });
    ASSERT_TRUE(session.wait_for("ready\r\r\n"));
    expect_single_key_mode(session.before(), session.attributes());
    session.type("x\r\x04\xc8");
    int status = session.finish();
    // x echoed; CR echoed as CR LF (the terminal adds a CR to the LF) and read as 10; the
    // end-of-file key and a byte 200 are not echoed.
    EXPECT_EQ(session.output(), "ready\r\r\nx<120>\r\r\n<10><-1><-56>\r\r\n");
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(same_attributes(session.before(), session.attributes()));
}

TEST(Keyboard, TerminalCarriageReturnTranslatedByTheTerminal)
{
    TerminalSession session(test_program("read_keys"), {"1"});
    ASSERT_TRUE(session.wait_for("ready\r\r\n"));
    session.type("\r");
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output(), "ready\r\r\n\r\n<10>\r\r\n");
    EXPECT_TRUE(same_attributes(session.before(), session.attributes()));
}

// Waits until the terminal is in the run's mode again; false after a few seconds.
bool wait_for_single_key_mode(const TerminalSession& session)
{
    for (int i = 0; i < 500; ++i) {
        if ((session.attributes().c_lflag & (ICANON | ECHO)) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(Keyboard, CtrlZGivesTheShellItsModeAndFgGivesTheRunItsOwn)
{
    // A shell with job control, as at a prompt: Ctrl-Z stops the run, the shell reads a
    // line in the terminal's own mode, and fg brings the run back to read a key.
    std::string run = shell_command(test_program("read_keys")) + " 1";
    TerminalSession session("/bin/sh", {"-c", "set -m; " + run + "; echo stopped; read line; fg; echo \"status $?\""});
    ASSERT_TRUE(session.wait_for("ready\r\r\n"));
    expect_single_key_mode(session.before(), session.attributes());
    session.type("\x1a");
    ASSERT_TRUE(session.wait_for("stopped")) << session.output();
    EXPECT_TRUE(same_attributes(session.before(), session.attributes())) << "stopped";
    session.type("go\r");
    ASSERT_TRUE(wait_for_single_key_mode(session)) << session.output();
    expect_single_key_mode(session.before(), session.attributes());
    session.type("x");
    EXPECT_TRUE(session.wait_for("status ")) << session.output();
    EXPECT_EQ(session.finish(), 0);
    const std::string& out = session.output();
    std::size_t after_fg = out.find("go\r\n");
    ASSERT_NE(after_fg, std::string::npos) << out;
    // The key echoed once, by the program, and read at once.
    EXPECT_NE(out.find("x<120>\r\r\n", after_fg), std::string::npos) << out;
    EXPECT_EQ(out.find("xx", after_fg), std::string::npos) << out;
    EXPECT_NE(out.find("status 0\r\n", after_fg), std::string::npos) << out;
    EXPECT_TRUE(same_attributes(session.before(), session.attributes()));
}

TEST(Keyboard, TerminalRestoredAfterAFault)
{
    TerminalSession session(test_program("exit_with"), {"unset", "26"});
    EXPECT_EQ(session.finish(), 20);
    EXPECT_NE(session.output().find("Call through unset global 26"), std::string::npos);
    EXPECT_TRUE(same_attributes(session.before(), session.attributes()));
}

TEST(Keyboard, FileInputIsReadByteByByteWithoutEcho)
{
    char name[] = "/tmp/keyboard-input-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    const char bytes[] = "a\xc8\x04\xff\r\n";
    ASSERT_EQ(write(fd, bytes, sizeof bytes - 1), static_cast<ssize_t>(sizeof bytes - 1));
    close(fd);

    // Standard output stays the terminal: its attributes must not change either.
    TerminalSession session("/bin/sh", {"-c", "exec " + shell_command(test_program("read_keys")) + " 7 < " + name});
    int status = session.finish();
    EXPECT_EQ(session.output(), "ready\r\r\n<97><-56><-1><-1><13><10><-1>\r\r\n");
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(same_attributes(session.before(), session.attributes()));
    unlink(name);
}

TEST(Keyboard, PipeInputEndsWithMinusOne)
{
    RunOptions options;
    options.input = "\x7f";
    ::Run run = run_program(test_program("read_keys"), {"3"}, options);
    EXPECT_EQ(run.out, "ready\r\n<127><-1><-1>\r\n");
    EXPECT_EQ(run.status, 0);
}

TEST(Keyboard, ATerminalThatIsNotTheControllingOneIsSwitchedToo)
{
    // No foreground group to leave the terminal to: the run switches its modes as usual.
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    tcgetattr(slave, &before);
    pid_t pid = fork();
    if (pid == 0) {
        setsid();  // a session of its own, with no controlling terminal
        for (int fd : {0, 1, 2}) dup2(slave, fd);
        close(master);
        close(slave);
        std::string path = test_program("read_keys");
        exec_program(path, {"1"});
    }
    std::string got;
    char chunk[256];
    while (got.find("ready") == std::string::npos) {
        ssize_t n = read(master, chunk, sizeof chunk);
        if (n <= 0) break;
        got.append(chunk, static_cast<std::size_t>(n));
    }
    termios during{};
    tcgetattr(slave, &during);
    expect_single_key_mode(before, during);
    ASSERT_EQ(write(master, "x\n", 2), 2);  // a whole line, so that no mode can keep it waiting
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(shell_status(status), 0);
    termios after{};
    tcgetattr(slave, &after);
    EXPECT_TRUE(same_attributes(before, after));
    close(master);
    close(slave);
}

TEST(Keyboard, InputThatWillNotWaitIsWaitedFor)
{
    // The keys come a while after the program has started reading a pipe set O_NONBLOCK.
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    fcntl(in[0], F_SETFL, O_NONBLOCK);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
        std::string path = test_program("read_keys");
        exec_program(path, {"4"});
    }
    close(in[0]);
    close(out[1]);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(write(in[1], "abc", 3), 3);
    close(in[1]);
    std::string got;
    char chunk[256];
    for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;) got.append(chunk, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(got, "ready\r\n<97><98><99><-1>\r\n");
    EXPECT_EQ(shell_status(status), 0);
}

}  // namespace
