// Standard output that cannot take the bytes: closed, a pipe whose reader has gone, a
// pipe that is full and will not wait. Every run comes to its end with its own status and
// gives back what it took; none hangs or spins.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "run_program.h"

extern char** environ;

namespace {

enum class Output { closed, reader_gone, full_pipe };

struct Ended {
    int status = -1;  // exit status, 128 + signal, or -1 if it had to be killed
    std::string err;
};

// Runs path with standard output as `kind` says and SIGPIPE ignored or not; a run that
// has not ended after ten seconds is killed and counts as hung.
Ended run_with_output(const std::string& path, const std::vector<std::string>& args, Output kind, bool ignore_sigpipe)
{
    int out[2];
    if (pipe(out) != 0) return {};
    if (kind == Output::reader_gone) close(out[0]);
    if (kind == Output::full_pipe) fcntl(out[1], F_SETFL, O_NONBLOCK);
    char err_name[] = "/tmp/fault-output-stderr-XXXXXX";
    int err_file = mkstemp(err_name);
    unlink(err_name);
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGPIPE, ignore_sigpipe ? SIG_IGN : SIG_DFL);
        dup2(err_file, 2);
        if (kind == Output::closed)
            close(1);
        else
            dup2(out[1], 1);
        close(out[1]);
        if (kind != Output::reader_gone) close(out[0]);
        putenv(const_cast<char*>("WORD_HEAP_CHECK=1"));
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execve(path.c_str(), argv.data(), environ);
        _exit(127);
    }
    close(out[1]);
    Ended ended;
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            status = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (kind != Output::reader_gone) close(out[0]);
    if (status != -1) ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    lseek(err_file, 0, SEEK_SET);
    char chunk[4096];
    for (ssize_t n; (n = read(err_file, chunk, sizeof chunk)) > 0;) ended.err.append(chunk, static_cast<std::size_t>(n));
    close(err_file);
    return ended;
}

struct OutputCase {
    Output kind;
    bool ignore_sigpipe;
    int status;
    const char* what;
};

TEST(OutputFaults, RunsEndWhenStandardOutputCannotTakeTheirBytes)
{
    // A broken pipe ends a run that keeps the default SIGPIPE, as it ends any host program.
    const OutputCase cases[] = {
        {Output::closed, false, 0, "closed"},
        {Output::reader_gone, true, 0, "reader gone, SIGPIPE ignored"},
        {Output::reader_gone, false, 128 + SIGPIPE, "reader gone"},
        {Output::full_pipe, false, 0, "full pipe that does not wait"},
    };
    // Enough trace to fill a pipe several times over.
    const std::vector<std::string> runs[] = {
        {program("tarvo"), "-k", "400", "-n", "20", "-t"},
        {program("plexa"), "-n", "20", "-s", "20000", "-t"},
    };
    for (const OutputCase& c : cases) {
        for (const std::vector<std::string>& r : runs) {
            Ended ended = run_with_output(r[0], std::vector<std::string>(r.begin() + 1, r.end()), c.kind, c.ignore_sigpipe);
            EXPECT_EQ(ended.status, c.status) << r[0] << ", " << c.what;
            if (c.status == 0) {
                EXPECT_EQ(ended.err, "word heap: 0 words in use at exit\n") << r[0] << ", " << c.what;
            }
        }
    }
}

}  // namespace
