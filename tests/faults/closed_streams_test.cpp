// SPDX-License-Identifier: MIT
// Standard descriptors closed when the run starts: no file the program opens may take
// their numbers, so console text never lands in a file, and console output that cannot be
// written makes the run fail.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"

extern char** environ;

namespace {

struct Closed {
    int status = -1;
    std::string err;  // empty when standard error itself was closed
};

// Runs path with the descriptors in `closed` closed; standard error, if open, to a file,
// and standard output, if open, to /dev/null.
Closed run_closed(const std::string& path, const std::vector<std::string>& args, const std::vector<int>& closed)
{
    char err_name[] = "/tmp/closed-streams-stderr-XXXXXX";
    int err_file = mkstemp(err_name);
    unlink(err_name);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(err_file, 2);
        close(err_file);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
        for (int fd : closed) close(fd);
        exec_program(path, args);
    }
    Closed result;
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = shell_status(status);
    lseek(err_file, 0, SEEK_SET);
    char chunk[4096];
    for (ssize_t n; (n = read(err_file, chunk, sizeof chunk)) > 0;) result.err.append(chunk, static_cast<std::size_t>(n));
    close(err_file);
    return result;
}

std::string contents(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(ClosedStreams, ConsoleTextNeverLandsInTheProgramsFile)
{
    const std::string bad_descriptor = "write error on standard output: Bad file descriptor\n";
    struct Case {
        std::vector<int> closed;
        std::string err;
    } cases[] = {
        {{1}, bad_descriptor},
        {{1, 2}, ""},  // the report has nowhere to go, and must not go into the file either
        {{0, 1, 2}, ""},
    };
    for (const Case& c : cases) {
        std::string name = "/tmp/closed-streams-" + std::to_string(getpid()) + ".txt";
        Closed run = run_closed(test_program("closed_streams"), {name}, c.closed);
        std::string label = "closed:";
        for (int fd : c.closed) label += " " + std::to_string(fd);
        EXPECT_EQ(contents(name), "DDD") << label;
        EXPECT_EQ(run.status, 1) << label;
        EXPECT_EQ(run.err, c.err) << label;
        unlink(name.c_str());
    }
}

TEST(ClosedStreams, ClosedStandardOutputFailsOnlyWhenWrittenTo)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"return", "0"}, 0, ""},
        {{"return", "5"}, 5, "write error on standard output: Bad file descriptor\n"},
    };
    for (const Case& c : cases) {
        Closed run = run_closed(test_program("exit_with"), c.args, {1});
        EXPECT_EQ(run.status, c.status) << c.args[1];
        EXPECT_EQ(run.err, c.err) << c.args[1];
    }
}

// Closed standard output leaves the status of the run as progstart gave it, unless the
// run wrote to it.
TEST(ClosedStreams, ClosedStandardOutputKeepsTheStatus)
{
    RunOptions options;
    options.stdout_closed = true;
    EXPECT_EQ(run_program(test_program("exit_with"), {"return", "5"}, options).status, 5);
    // Output that could not be written is a failure of its own.
    EXPECT_EQ(run_program(test_program("show_args"), {"a"}, options).status, 1);
}

}  // namespace
