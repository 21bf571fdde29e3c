// SPDX-License-Identifier: MIT
// Console output to a file or a pipe leaves in large blocks, yet whoever shares standard
// output or watches it sees every byte in the order it was written: before a key is read,
// before a shell command runs, before a message on standard error, at the end of the run,
// after a fault and when a signal ends the run, even one that comes in the middle of a
// write of a block.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "run_program.h"
#include "word/sanitizer.h"

extern char** environ;

namespace {

std::string lines(int n)
{
    std::string text;
    for (int i = 1; i <= n; ++i) text += "line " + std::to_string(i) + " of the console\n";
    return console(text);
}

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string temporary_name(const char* what)
{
    std::string name = std::string("/tmp/flush-points-") + what + "-XXXXXX";
    int fd = mkstemp(name.data());
    close(fd);
    return name;
}

struct OrderCase {
    const char* args;
    std::string expected;  // standard output and standard error together
    int status;
    const char* what;
};

TEST(FlushPoints, StandardOutputAndWhatSharesItKeepTheOrderOfWriting)
{
    const std::string fault_message = "\nCall through unset global 900 in coroutine ";
    const std::string heap_report = "word heap: 0 words in use at exit\n";  // on standard error
    const OrderCase cases[] = {
        {"shell", console("before\n") + "from the shell\n" + console("after\n") + heap_report, 0, "a shell command"},
        {"lines 3000", lines(3000) + heap_report, 0, "standard error at the end"},
        {"lines 100000", lines(100000) + heap_report, 0, "many blocks"},
        {"fault 3000", lines(3000) + fault_message, 20, "a fault"},
    };
    const std::string file = temporary_name("out");
    for (const OrderCase& c : cases) {
        for (bool to_file : {true, false}) {
            RunOptions options;
            options.environment = {"WORD_HEAP_CHECK=1"};
            if (to_file) options.stdout_path = file;
            ::Run run = run_program("/bin/sh", {"-c", "exec " + shell_command(test_program("flush_points")) + " " + c.args + " 2>&1"},
                                    options);
            std::string out = to_file ? contents(file) : run.out;
            const char* sink = to_file ? "to a file" : "to a pipe";
            EXPECT_EQ(run.status, c.status) << c.what << ", " << sink;
            if (c.status == 20) {
                EXPECT_EQ(out.compare(0, c.expected.size(), c.expected), 0) << c.what << ", " << sink;
            } else {
                EXPECT_TRUE(out == c.expected) << c.what << ", " << sink << ": " << out.size() << " bytes, "
                                               << c.expected.size() << " expected";
            }
        }
    }
    unlink(file.c_str());
}

TEST(FlushPoints, AFailedWriteAtTheEndIsReportedAndFailsTheRun)
{
    RunOptions options;
    options.stdout_path = "/dev/full";
    ::Run run = run_program(test_program("flush_points"), {"lines", "10"}, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "write error on standard output: No space left on device\n");
}

// Reads from fd into got until it holds text; false after ten seconds without.
bool read_until(int fd, std::string& got, const std::string& text)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char chunk[4096];
    while (got.find(text) == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (std::chrono::steady_clock::now() > deadline || poll(&p, 1, 100) < 0) return false;
        if (p.revents == 0) continue;
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) return false;
        got.append(chunk, static_cast<std::size_t>(n));
    }
    return true;
}

pid_t start(const std::vector<std::string>& args, int in, int out)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (in >= 0) dup2(in, 0);
        dup2(out, 1);
        exec_program(args[0], {args.begin() + 1, args.end()});
    }
    return pid;
}

int status_of(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return shell_status(status);
}

TEST(FlushPoints, APromptOnAPipeIsThereBeforeTheKeyIsRead)
{
    // The keys are sent only once the prompt has been seen, as a person or a script would.
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = start({test_program("read_keys"), "2"}, in[0], out[1]);
    close(in[0]);
    close(out[1]);
    std::string got;
    bool prompted = read_until(out[0], got, "ready\r\n");
    if (!prompted) kill(pid, SIGKILL);
    EXPECT_TRUE(prompted) << "no prompt before the read";
    ASSERT_EQ(write(in[1], "ab", 2), 2);
    close(in[1]);
    read_until(out[0], got, "<98>\r\n");
    close(out[0]);
    EXPECT_EQ(status_of(pid), 0);
    EXPECT_EQ(got, "ready\r\n<97><98>\r\n");
}

bool wait_for_file(const std::string& path)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    struct stat st;
    while (stat(path.c_str(), &st) != 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(FlushPoints, ASignalThatEndsTheRunWritesWhatWasGathered)
{
    const struct {
        int sig;
        int status;
        const char* tail;
    } cases[] = {
        {SIGTERM, 128 + SIGTERM, ""},
        {SIGHUP, 128 + SIGHUP, ""},
        {SIGUSR1, 128 + SIGUSR1, ""},
        {SIGINT, 20, "SIGINT received\n"},
    };
    const std::string file = temporary_name("out");
    for (const auto& c : cases) {
        std::string marker = temporary_name("marker");
        unlink(marker.c_str());
        int out = open(file.c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(out, 0);
        pid_t pid = start({test_program("flush_points"), "lines", "3000", marker}, -1, out);
        close(out);
        // The lines are all written to the console, which is still holding the last of them.
        bool ready = wait_for_file(marker);
        EXPECT_TRUE(ready) << strsignal(c.sig);
        kill(pid, ready ? c.sig : SIGKILL);
        EXPECT_EQ(status_of(pid), c.status) << strsignal(c.sig);
        EXPECT_TRUE(contents(file) == lines(3000) + c.tail) << strsignal(c.sig) << ": " << contents(file).size() << " bytes";
        unlink(marker.c_str());
    }
    unlink(file.c_str());
}

// How a run to a file or a pipe ended: the bytes it left and its wait status.
struct Ending {
    std::string out;
    int wait_status = 0;
};

Ending run_to(const std::vector<std::string>& args, bool to_file)
{
    const std::string file = temporary_name("out");
    int out[2];
    if (pipe(out) != 0) return {};
    int sink = to_file ? open(file.c_str(), O_WRONLY | O_TRUNC) : out[1];
    pid_t pid = fork();
    if (pid == 0) {
        rlimit no_core{0, 0};  // a core is due, but none is wanted from a test
        setrlimit(RLIMIT_CORE, &no_core);
        dup2(sink, 1);
        exec_program(args[0], {args.begin() + 1, args.end()});
    }
    if (to_file) close(sink);
    close(out[1]);
    Ending e;
    char chunk[4096];
    for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;) e.out.append(chunk, static_cast<std::size_t>(n));
    close(out[0]);
    waitpid(pid, &e.wait_status, 0);
    if (to_file) e.out = contents(file);
    unlink(file.c_str());
    return e;
}

struct CrashCase {
    const char* args;
    int sig;
};

// The bytes written before the crash, and the end the signal's default action makes; the
// sanitizer build keeps its own handlers of the faults it reports, after those bytes.
void expect_crash_keeps_the_lines(const CrashCase& c)
{
    const std::string before = console("line 1 before the end\nline 2 before the end\nline 3 before the end\n");
    const bool sanitizer_reports = word_asan_build && (c.sig == SIGSEGV || c.sig == SIGBUS || c.sig == SIGFPE);
    for (bool to_file : {true, false}) {
        std::string name = std::string(c.args) + (to_file ? ", to a file" : ", to a pipe");
        std::vector<std::string> args{test_program("flush_points_crash")};
        std::istringstream words(c.args);
        for (std::string w; words >> w;) args.push_back(w);
        Ending e = run_to(args, to_file);
        if (sanitizer_reports) {
            EXPECT_NE(e.wait_status, 0) << name;
        } else {
            EXPECT_TRUE(WIFSIGNALED(e.wait_status)) << name << ": status " << e.wait_status;
            if (WIFSIGNALED(e.wait_status)) {
                EXPECT_EQ(WTERMSIG(e.wait_status), c.sig) << name;
            }
        }
        EXPECT_EQ(e.out, before) << name;
    }
}

TEST(FlushPoints, AFaultOfTheProcessorKeepsWhatWasWritten)
{
    const CrashCase cases[] = {{"segv", SIGSEGV}, {"segv coroutine", SIGSEGV}};
    for (const CrashCase& c : cases) expect_crash_keeps_the_lines(c);
}

TEST(FlushPoints, ASignalThatDumpsCoreKeepsWhatWasWritten)
{
    const std::string bus = "raise " + std::to_string(SIGBUS), fpe = "raise " + std::to_string(SIGFPE);
    const std::string ill = "raise " + std::to_string(SIGILL), segv = "raise " + std::to_string(SIGSEGV);
    const std::string sys = "raise " + std::to_string(SIGSYS);
    const CrashCase cases[] = {
        {"abort", SIGABRT}, {bus.c_str(), SIGBUS}, {fpe.c_str(), SIGFPE},
        {ill.c_str(), SIGILL}, {segv.c_str(), SIGSEGV}, {sys.c_str(), SIGSYS},
    };
    for (const CrashCase& c : cases) expect_crash_keeps_the_lines(c);
}

// Waits until the pipe holds `bytes`; false after ten seconds.
bool wait_until_holding(int fd, int bytes)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int held = 0; ioctl(fd, FIONREAD, &held) == 0 && held < bytes;) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(FlushPoints, ASignalInTheMiddleOfAWriteNeitherRepeatsNorLosesBytes)
{
    // A reader that stops: the run blocks in a write of a block that the pipe has taken a
    // part of, and the signal comes there.
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const int capacity = fcntl(out[0], F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    pid_t pid = start({test_program("flush_points"), "lines", "40000"}, -1, out[1]);
    close(out[1]);
    std::string got;
    bool full = wait_until_holding(out[0], capacity);
    char chunk[4096];
    ssize_t n = read(out[0], chunk, sizeof chunk);
    if (n > 0) got.append(chunk, static_cast<std::size_t>(n));
    full = full && wait_until_holding(out[0], capacity);
    EXPECT_TRUE(full) << "the pipe never filled";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(pid, full ? SIGTERM : SIGKILL);
    int held = 0;
    ioctl(out[0], FIONREAD, &held);
    const std::size_t seen_at_signal = got.size() + static_cast<std::size_t>(held);
    std::string rest;
    read_until(out[0], rest, "\x01");  // everything, until the writer has gone
    got += rest;
    close(out[0]);
    EXPECT_EQ(status_of(pid), 128 + SIGTERM);
    const std::string whole = lines(40000);
    ASSERT_LT(got.size(), whole.size()) << "the signal came too late";
    EXPECT_TRUE(whole.compare(0, got.size(), got) == 0) << "bytes repeated or lost in the first " << got.size();
    // The rest of the block the write was stuck in, and what else was gathered, came after.
    EXPECT_GT(got.size(), seen_at_signal);
}

TEST(FlushPoints, AReaderThatHasStoppedCannotKeepASignalFromEndingTheRun)
{
    // The pipe is full and nobody reads it: the run is blocked in a write, the gathered
    // bytes can never all leave, and yet the first signal ends it, as it would have.
    const struct {
        std::vector<int> signals;  // sent in this order, a little apart
        int exit_status;           // or 0 when the first signal ends the run by itself
    } cases[] = {
        {{SIGTERM}, 0},
        {{SIGTERM, SIGTERM, SIGINT}, 0},
        {{SIGHUP, SIGINT}, 0},
        {{SIGINT}, 20},
    };
    for (const auto& c : cases) {
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        const int capacity = fcntl(out[0], F_GETPIPE_SZ);
        pid_t pid = start({test_program("flush_points"), "lines", "400000"}, -1, out[1]);
        close(out[1]);
        bool full = wait_until_holding(out[0], capacity);
        EXPECT_TRUE(full) << strsignal(c.signals[0]) << ": the pipe never filled";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (int sig : c.signals) {
            kill(pid, full ? sig : SIGKILL);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        int status = wait_status_within_ten_seconds(pid);
        close(out[0]);
        ASSERT_NE(status, -1) << strsignal(c.signals[0]) << ": the run did not end";
        if (c.exit_status != 0) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exit_status) << strsignal(c.signals[0]);
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signals[0]) << strsignal(c.signals[0]);
        }
    }
}

}  // namespace

TEST(FlushPoints, ConsoleOutputComesBeforeTheSanitizersReport)
{
    if (!word_asan_build) GTEST_SKIP() << "only the AddressSanitizer build reports the misuse";
    RunOptions options;
    options.stdout_path = temporary_name("out");
    ::Run run = run_program("/bin/sh", {"-c", "exec " + shell_command(test_program("flush_points")) + " misuse 3000 2>&1"}, options);
    std::string out = contents(options.stdout_path);
    unlink(options.stdout_path.c_str());
    EXPECT_NE(run.status, 0);
    // The sanitizer writes its separator line before it lets the program know of the fault.
    std::size_t separator = out.find("=====");
    ASSERT_NE(separator, std::string::npos) << out.substr(0, 200);
    out.erase(separator, out.find('\n', separator) + 1 - separator);
    const std::string before = lines(3000);
    EXPECT_EQ(out.compare(0, before.size(), before), 0) << out.substr(0, 200);
    EXPECT_NE(out.find("ERROR: AddressSanitizer", before.size()), std::string::npos) << out.substr(0, 200);
}

TEST(FlushPoints, ARunEndedForUndefinedBehaviourLosesNoConsoleOutput)
{
    // That sanitizer tells nobody before its report: the console's bytes come after it.
    if (!word_asan_build) GTEST_SKIP() << "only the sanitizer build stops the overflow";
    RunOptions options;
    options.stdout_path = temporary_name("out");
    ::Run run = run_program("/bin/sh", {"-c", "exec " + shell_command(test_program("flush_points")) + " overflow 3000 2>&1"}, options);
    std::string out = contents(options.stdout_path);
    unlink(options.stdout_path.c_str());
    EXPECT_NE(run.status, 0);
    const std::string expected = lines(3000);
    std::size_t report = 0;
    while (report < out.size() && report < expected.size() && out[report] == expected[report]) ++report;
    std::size_t summary = out.find("SUMMARY: UndefinedBehaviorSanitizer", report);
    ASSERT_NE(summary, std::string::npos) << out.substr(0, 200);
    EXPECT_NE(out.find("runtime error: signed integer overflow", report), std::string::npos);
    out.erase(report, out.find('\n', summary) + 1 - report);
    EXPECT_TRUE(out == expected) << out.size() << " bytes without the report, " << expected.size() << " expected";
}
