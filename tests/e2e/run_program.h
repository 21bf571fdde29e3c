// SPDX-License-Identifier: MIT
// Runs a program as a user would and collects what it wrote and how it ended.
#pragma once

#include <string>
#include <vector>

struct Run {
    std::string out;  // the exact bytes of standard output
    std::string err;  // what was written to standard error
    int status = -1;  // the exit status, or 128 + signal
};

struct RunOptions {
    std::string input;                     // standard input (a pipe), unless on_terminal
    std::vector<std::string> environment;  // NAME=value entries added to the environment
    std::string stdout_path;               // standard output to this file instead of a pipe
    bool stdout_closed = false;
    unsigned long address_space_bytes = 0;  // a limit on the child's address space (ulimit -v), if not 0
};

Run run_program(const std::string& path, const std::vector<std::string>& args, const RunOptions& options = {});

std::string test_program(const std::string& name);  // a program of tests/programs
std::string program(const std::string& name);       // a program of build/bin

// "\n" written to the console comes out as CR LF CR.
std::string console(const std::string& text);
// The other way: the console bytes of a run with every CR LF CR turned back into "\n".
std::string text_of(const std::string& out);
