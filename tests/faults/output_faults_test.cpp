// SPDX-License-Identifier: MIT
// Standard output that cannot take the bytes: closed, a pipe whose reader has gone, a full
// device, a file size limit. The first refused write is reported once on standard error,
// the rest of the output is dropped and the run fails; a broken pipe with SIGPIPE at its
// default ends the run by the signal. A pipe that will not wait is waited for: a slow
// reader gets every byte. Every run gives back what it took; none hangs or spins.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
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

enum class Output { closed, reader_gone, full_device, size_limit, slow_reader };

constexpr rlim_t size_limit = 4096;

struct Ended {
    int status = -1;  // exit status, 128 + signal, or -1 if it had to be killed
    std::string err;
    std::string out;  // what a slow reader received
};

// Runs path with standard output as `kind` says and SIGPIPE ignored or not; a run that
// has not ended after ten seconds is killed and counts as hung.
Ended run_with_output(const std::string& path, const std::vector<std::string>& args, Output kind, bool ignore_sigpipe)
{
    int out[2];
    if (pipe(out) != 0) return {};
    if (kind == Output::reader_gone) close(out[0]);
    if (kind == Output::slow_reader) fcntl(out[1], F_SETFL, O_NONBLOCK);
    char err_name[] = "/tmp/fault-output-stderr-XXXXXX";
    int err_file = mkstemp(err_name);
    unlink(err_name);
    char out_name[] = "/tmp/fault-output-stdout-XXXXXX";
    int out_file = mkstemp(out_name);
    unlink(out_name);
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGPIPE, ignore_sigpipe ? SIG_IGN : SIG_DFL);
        dup2(err_file, 2);
        if (kind == Output::closed) {
            close(1);
        } else if (kind == Output::full_device) {
            int full = open("/dev/full", O_WRONLY);
            dup2(full, 1);
            close(full);
        } else if (kind == Output::size_limit) {
            rlimit limit{size_limit, size_limit};
            setrlimit(RLIMIT_FSIZE, &limit);
            signal(SIGXFSZ, SIG_IGN);
            dup2(out_file, 1);
        } else {
            dup2(out[1], 1);
        }
        close(out[1]);
        if (kind != Output::reader_gone) close(out[0]);
        putenv(const_cast<char*>("WORD_HEAP_CHECK=1"));
        exec_program(path, args);
    }
    close(out[1]);
    close(out_file);
    Ended ended;
    char chunk[65536];
    if (kind == Output::slow_reader) {
        // Long enough for the pipe to fill and the writer to be told "not now".
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;) ended.out.append(chunk, static_cast<std::size_t>(n));
    }
    int status = wait_status_within_ten_seconds(pid);
    if (kind != Output::reader_gone) close(out[0]);
    if (status != -1) ended.status = shell_status(status);
    lseek(err_file, 0, SEEK_SET);
    for (ssize_t n; (n = read(err_file, chunk, sizeof chunk)) > 0;) ended.err.append(chunk, static_cast<std::size_t>(n));
    close(err_file);
    return ended;
}

struct OutputCase {
    Output kind;
    bool ignore_sigpipe;
    int status;
    const char* reason;  // of the one report on standard error; nullptr for none
    const char* what;
};

TEST(OutputFaults, FailedWritesAreReportedOnceAndFailTheRun)
{
    const OutputCase cases[] = {
        {Output::closed, false, 1, "Bad file descriptor", "closed"},
        {Output::reader_gone, true, 1, "Broken pipe", "reader gone, SIGPIPE ignored"},
        {Output::full_device, false, 1, "No space left on device", "/dev/full"},
        {Output::size_limit, false, 1, "File too large", "file size limit, SIGXFSZ ignored"},
        // A broken pipe ends a run that keeps the default SIGPIPE, as it ends any host program.
        {Output::reader_gone, false, 128 + SIGPIPE, nullptr, "reader gone"},
        {Output::slow_reader, false, 0, nullptr, "slow reader of a pipe that does not wait"},
    };
    // Enough trace to fill a pipe over and over.
    const std::vector<std::string> runs[] = {
        {program("tarvo"), "-k", "400", "-n", "20", "-t"},
        {program("plexa"), "-n", "20", "-s", "20000", "-t"},
    };
    for (const std::vector<std::string>& r : runs) {
        std::vector<std::string> args(r.begin() + 1, r.end());
        const std::string whole = run_program(r[0], args).out;
        ASSERT_GT(whole.size(), 100000u) << r[0];  // more than a pipe holds
        for (const OutputCase& c : cases) {
            Ended ended = run_with_output(r[0], args, c.kind, c.ignore_sigpipe);
            EXPECT_EQ(ended.status, c.status) << r[0] << ", " << c.what;
            if (c.status == 128 + SIGPIPE) continue;
            std::string report = c.reason ? std::string("write error on standard output: ") + c.reason + "\n" : "";
            EXPECT_EQ(ended.err, report + "word heap: 0 words in use at exit\n") << r[0] << ", " << c.what;
            if (c.kind == Output::slow_reader) {
                EXPECT_EQ(ended.out.size(), whole.size()) << r[0];
                EXPECT_TRUE(ended.out == whole) << r[0] << ": the bytes differ";
            }
        }
    }
}

}  // namespace
