// SPDX-License-Identifier: MIT
// Runs a program as a user would and collects what it wrote and how it ended.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct Run {
    std::string out;  // the exact bytes of standard output
    std::string err;  // what was written to standard error
    int status = -1;  // the exit status, or 128 + signal (shell_status)
};

// How a child's end is told in Run::status, as a shell's $? tells it: the exit status, or
// 128 + the signal that ended it.
int shell_status(int wait_status);
// Waits for pid to end and answers its wait status; kills it and answers -1 if it has not
// ended within ten seconds, since a run that hangs is a fault of its own.
int wait_status_within_ten_seconds(pid_t pid);

struct RunOptions {
    std::string input;                     // standard input (a pipe), unless on_terminal
    std::vector<std::string> environment;  // NAME=value entries added to the environment
    std::string stdout_path;               // standard output to this file instead of a pipe
    bool append_stdout = false;            // stdout_path opened for appending, not emptied
    bool stdout_closed = false;
    unsigned long address_space_bytes = 0;  // a limit on the child's address space (ulimit -v), if not 0
    unsigned long file_size_bytes = 0;      // a limit on the files it writes (ulimit -f, SIGXFSZ ignored), if not 0
};

Run run_program(const std::string& path, const std::vector<std::string>& args, const RunOptions& options = {});

// Replaces the calling (forked) process by the program at path with args: through the build's
// emulator when the program is one of the build's and the build's programs cannot run here
// directly (a cross build), otherwise itself. Exits 127 if it cannot be started.
[[noreturn]] void exec_program(const std::string& path, const std::vector<std::string>& args);
// The words that start the program at path from a shell command line, the same way.
std::string shell_command(const std::string& path);
// True when the build's programs run under an emulator.
bool under_emulator();

std::string test_program(const std::string& name);  // a program of tests/programs
std::string program(const std::string& name);       // a program of build/bin
// The project's version: the first line of the tree's VERSION file.
std::string project_version();

// "\n" written to the console comes out as CR LF CR.
std::string console(const std::string& text);
// What conwritefmt writes straight to the console: every newline as CR LF.
std::string direct(const std::string& text);
// The other way: the console bytes of a run with every CR LF CR turned back into "\n".
std::string text_of(const std::string& out);
