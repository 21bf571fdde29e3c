// SPDX-License-Identifier: MIT
#include "run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

extern char** environ;

namespace {

// The emulator's command and its arguments, separated by spaces; empty in a native build.
std::vector<std::string> emulator_words()
{
    std::vector<std::string> words;
    std::string list = TEST_EMULATOR;
    for (std::size_t start = 0; start < list.size();) {
        std::size_t end = list.find(' ', start);
        if (end == std::string::npos) end = list.size();
        // Repeated, leading or trailing spaces give empty pieces, which are dropped: "a  b" yields
        // a and b.
        if (end > start) words.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

bool built_here(const std::string& path)
{
    // Only programs under these two directories get the emulator prefix; any other path runs
    // directly on the host. The added slash keeps a directory that merely shares the prefix from
    // matching.
    return path.rfind(TEST_PROGRAM_DIR "/", 0) == 0 || path.rfind(PROGRAM_DIR "/", 0) == 0;
}

}  // namespace

bool under_emulator() { return !emulator_words().empty(); }

int shell_status(int wait_status)
{
    // A program killed by SIGKILL (9) gives 137, as a shell would report it.
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

// Returns the raw wait status, which shell_status decodes, or -1 when the child had to be killed.
int wait_status_within_ten_seconds(pid_t pid)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Reaps the killed child so that it does not stay behind as a zombie.
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status;
}

// Replaces the calling process and never returns, so it belongs in a forked child.
void exec_program(const std::string& path, const std::vector<std::string>& args)
{
    std::vector<std::string> words;
    if (built_here(path)) words = emulator_words();
    words.push_back(path);
    words.insert(words.end(), args.begin(), args.end());
    // These pointers lead into the strings of words, which must therefore be complete before this
    // and stay unchanged until the exec.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // The emulator is named as CMake found it, possibly without a directory.
    execvpe(argv[0], argv.data(), environ);
    // Reached only if the exec failed; 127 is the shell's code for a command not found. _exit
    // skips the exit handlers and stdio buffers copied from the parent.
    _exit(127);
}

std::string shell_command(const std::string& path)
{
    std::string command;
    if (built_here(path))
        for (const std::string& w : emulator_words()) command += w + " ";
    return command + path;
}

std::string test_program(const std::string& name) { return std::string(TEST_PROGRAM_DIR) + "/" + name; }
std::string program(const std::string& name) { return std::string(PROGRAM_DIR) + "/" + name; }

std::string project_version()
{
    std::ifstream file(VERSION_FILE);
    std::string line;
    std::getline(file, line);
    return line;
}

// Text as it appears through the console stream: "a\nb" becomes "a\r\n\rb". text_of turns it back.
std::string console(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += "\r\n\r";
        else
            out += c;
    }
    return out;
}

// Like console() but without the carriage return after the newline: "a\nb" becomes "a\r\nb".
std::string direct(const std::string& text)
{
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

std::string text_of(const std::string& out)
{
    std::string text;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Only the full three-byte sequence is folded, so a line ending made by direct() stays as
        // it is unless another CR follows.
        if (out.compare(i, 3, "\r\n\r") == 0) {
            text += '\n';
            // With the loop's own increment this passes all three bytes.
            i += 2;
        } else {
            text += out[i];
        }
    }
    return text;
}

// Runs the program to its end and collects status and output. When standard output is closed or
// sent to a file, out stays empty, since nothing is written to the pipe.
Run run_program(const std::string& path, const std::vector<std::string>& args, const RunOptions& options)
{
    int in_pipe[2], out_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) return {};
    // Standard error goes to a file, so that neither stream can block the other.
    char err_name[] = "/tmp/run-program-stderr-XXXXXX";
    int err_file = mkstemp(err_name);
    // The file lives on without a name while a descriptor is open, so nothing is left in /tmp
    // however the test ends.
    unlink(err_name);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(err_file, 2);
        close(err_file);
        if (options.stdout_closed) {
            close(1);
        } else if (!options.stdout_path.empty()) {
            int fd = open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | (options.append_stdout ? O_APPEND : O_TRUNC), 0644);
            dup2(fd, 1);
            close(fd);
        } else {
            dup2(out_pipe[1], 1);
        }
        close(in_pipe[0]);
        // Were the child to keep this write end, the program would hold its own standard input
        // open and never read an end of file.
        close(in_pipe[1]);
        close(out_pipe[0]);
        close(out_pipe[1]);
        // putenv keeps the pointer rather than a copy; the strings outlast the exec, which passes
        // on environ.
        for (const std::string& e : options.environment) putenv(const_cast<char*>(e.c_str()));
        if (options.address_space_bytes != 0) {
            // Resource limits survive the exec, so they bind the program, and the emulator too
            // when there is one.
            rlimit limit{options.address_space_bytes, options.address_space_bytes};
            setrlimit(RLIMIT_AS, &limit);
        }
        if (options.file_size_bytes != 0) {
            rlimit limit{options.file_size_bytes, options.file_size_bytes};
            setrlimit(RLIMIT_FSIZE, &limit);
            // An ignored signal stays ignored across the exec, so a write beyond the limit fails
            // with an error instead of killing the program.
            signal(SIGXFSZ, SIG_IGN);
        }
        exec_program(path, args);
    }
    close(in_pipe[0]);
    // While the parent held this end open, the read loop below would never see the end of the
    // output.
    close(out_pipe[1]);
    // A program that ends without reading its input would otherwise kill the test process. The
    // setting stays in force after this call.
    signal(SIGPIPE, SIG_IGN);
    if (!options.input.empty()) {
        ssize_t unused = write(in_pipe[1], options.input.data(), options.input.size());
        (void)unused;
    }
    close(in_pipe[1]);
    Run run;
    char chunk[65536];
    // Drained before waitpid, since a program blocked on a full pipe would never exit.
    for (ssize_t n; (n = read(out_pipe[0], chunk, sizeof chunk)) > 0;) run.out.append(chunk, static_cast<std::size_t>(n));
    close(out_pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = shell_status(status);
    // Parent and child share one file offset, which the program's writes left at the end.
    lseek(err_file, 0, SEEK_SET);
    for (ssize_t n; (n = read(err_file, chunk, sizeof chunk)) > 0;) run.err.append(chunk, static_cast<std::size_t>(n));
    close(err_file);
    return run;
}
