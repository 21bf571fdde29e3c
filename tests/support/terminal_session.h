// SPDX-License-Identifier: MIT
// Runs a program with a pseudo-terminal as its controlling terminal and standard streams,
// as a user at a terminal would, so that tests can type keys, send the interrupt
// character and read the terminal's attributes before, during and after the run.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <vector>

class TerminalSession {
public:
    // `adjust` may change the terminal's attributes before the program starts.
    TerminalSession(const std::string& path, const std::vector<std::string>& args,
                    const std::function<void(termios&)>& adjust = {});
    ~TerminalSession();

    // Reads the program's output until it holds `text`; false after a few seconds without.
    bool wait_for(const std::string& text);
    void type(const std::string& bytes);
    // Waits until the program sleeps in a system call (waiting for a key, say); false after
    // a few seconds without.
    bool wait_until_asleep();
    // Sends sig to the program, as kill(1) would.
    void send_signal(int sig);
    // Waits for the program to end (killing it after a few seconds) and answers its exit
    // status, or 128 + the signal that ended it.
    int finish();
    // The attributes of the terminal as they are now.
    termios attributes() const;

    const termios& before() const { return before_; }
    const std::string& output() const { return output_; }

private:
    void read_available(int timeout_ms);

    int master_ = -1;
    int slave_ = -1;  // kept open so that the attributes outlive the program
    pid_t pid_ = -1;
    termios before_{};
    std::string output_;
};

// True when the attributes that the keyboard module touches, and the flags around them,
// are the same in both.
bool same_attributes(const termios& a, const termios& b);
