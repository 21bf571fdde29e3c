// SPDX-License-Identifier: MIT
#include "terminal_session.h"

#include "run_program.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <cstring>
#include <fstream>

// Forks a program whose controlling terminal is the slave side of a pseudo-terminal and plays the
// user at the master side. The waiting methods poll against a deadline and drain the master into
// output_ between polls, so that a program with much to write does not block on a full terminal. A
// pid_ above 0 means a child that finish() has yet to reap.
extern char** environ;

namespace {

constexpr auto patience = std::chrono::seconds(5);

}  // namespace

TerminalSession::TerminalSession(const std::string& path, const std::vector<std::string>& args,
                                 const std::function<void(termios&)>& adjust)
{
    // On failure pid_ stays -1, so finish() answers -1 and send_signal() does nothing.
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
    if (adjust) {
        termios t;
        tcgetattr(slave_, &t);
        adjust(t);
        tcsetattr(slave_, TCSANOW, &t);
    }
    // Taken before the fork, so the program cannot have changed anything yet.
    tcgetattr(slave_, &before_);
    pid_ = fork();
    if (pid_ == 0) {
        close(master_);
        // A runner that blocks or ignores signals (the interrupt, SIGPIPE) must not pass
        // that on: the program starts as from a shell at a terminal.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
        // Starts a new session with the slave as controlling terminal and descriptors 0 to 2;
        // without it a typed interrupt character would not become SIGINT for the child.
        if (login_tty(slave_) != 0) _exit(126);
        exec_program(path, args);
    }
}

TerminalSession::~TerminalSession()
{
    if (pid_ > 0) finish();
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
}

void TerminalSession::read_available(int timeout_ms)
{
    pollfd p{master_, POLLIN, 0};
    while (poll(&p, 1, timeout_ms) > 0 && (p.revents & POLLIN)) {
        char chunk[4096];
        ssize_t n = read(master_, chunk, sizeof chunk);
        if (n <= 0) return;
        output_.append(chunk, static_cast<std::size_t>(n));
        // Only the first poll waits; later rounds take what is already there.
        timeout_ms = 0;
    }
}

bool TerminalSession::wait_for(const std::string& text)
{
    auto deadline = std::chrono::steady_clock::now() + patience;
    // Searches all output since the start, so text that arrived before this call counts at once.
    while (output_.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        read_available(50);
    }
    return true;
}

bool TerminalSession::wait_until_asleep()
{
    auto deadline = std::chrono::steady_clock::now() + patience;
    const std::string stat = "/proc/" + std::to_string(pid_) + "/stat";
    for (;;) {
        // The state follows the command's name in parentheses.
        std::ifstream in(stat);
        std::string line;
        std::getline(in, line);
        // The name may itself hold ") ", so the last one marks its end.
        std::size_t name_end = line.rfind(") ");
        if (name_end != std::string::npos && line.compare(name_end + 2, 1, "S") == 0) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        read_available(10);
    }
}

void TerminalSession::type(const std::string& bytes)
{
    ssize_t unused = write(master_, bytes.data(), bytes.size());
    (void)unused;
}

void TerminalSession::send_signal(int sig)
{
    if (pid_ > 0) kill(pid_, sig);
}

int TerminalSession::finish()
{
    if (pid_ <= 0) return -1;
    auto deadline = std::chrono::steady_clock::now() + patience;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            // A child killed here is reported as 137, that is 128 + 9.
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        read_available(20);
    }
    // Keeps the destructor from waiting again and send_signal() from hitting a reused pid.
    pid_ = -1;
    read_available(0);
    return shell_status(status);
}

termios TerminalSession::attributes() const
{
    termios t{};
    tcgetattr(slave_, &t);
    return t;
}

bool same_attributes(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}
