// SPDX-License-Identifier: MIT
// Pipes and FIFOs as disc files: read or written in order, as far as they go, with every
// question of position refused with result2 102.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "dlib_fixtures.h"

namespace {

using dlib_fixtures::pattern;
using wt::call;

constexpr Word cannot_position = 102;

class DiscPipe : public dlib_fixtures::DiscTest {
protected:
    // A child process that writes bytes into the FIFO name and ends.
    static pid_t feed_fifo(const std::string& name, const std::string& bytes)
    {
        pid_t child = fork();
        if (child == 0) {
            alarm(30);  // a reader that never comes must not leave the child behind
            int fd = ::open(name.c_str(), O_WRONLY);
            ssize_t put = fd < 0 ? -1 : ::write(fd, bytes.data(), bytes.size());
            _exit(put == static_cast<ssize_t>(bytes.size()) ? 0 : 1);
        }
        return child;
    }
    // A pipe that holds bytes and whose writing end is closed: its reading end.
    static int filled_pipe(const std::string& bytes)
    {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        EXPECT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fds[1]);
        return fds[0];
    }
    // Every way of asking for or changing the position answers FALSE with result2 102.
    static void expect_no_positions(Word s)
    {
        Word v = wt::vec(1);
        wt::CaptureStdout captured;
        Word record = wt::vec(3);
        call(slot::setrecwords, s, 2);
        Word answers[] = {call(slot::getpos, s, v),           call(slot::point, s, v),
                          call(slot::rewindfile, s),          call(slot::skipwords, s, 1),
                          call(slot::recordpoint, s, 1),      call(slot::read_record, record, 0, s)};
        Word reason = G(slot::result2);
        EXPECT_EQ(captured.stop(), "");
        for (Word a : answers) EXPECT_EQ(a, FALSE);
        EXPECT_EQ(reason, cannot_position);
    }
    // A pipe is told from a file by its procedures: the words no disc stream uses stay 0.
    static void expect_reserved_words_clear(Word s)
    {
        for (int i = 18; i <= scb::upb; ++i) EXPECT_EQ(scb(s)[i], 0) << "word " << i;
    }
};

TEST_F(DiscPipe, PipesAndFifosAreReadInOrderToTheirEnd)
{
    const std::string bytes = pattern(10000);
    ASSERT_EQ(::mkfifo("fifo", 0600), 0);
    struct Case {
        const char* what;
        std::string name;
    } cases[] = {{"a FIFO", "fifo"}, {"a pipe by its descriptor", "/dev/fd/"}, {"standard input on a pipe", "/dev/stdin"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pid_t child = -1;
        int pipe_end = -1, saved_stdin = -1;
        std::string name = c.name;
        if (name == "fifo") child = feed_fifo(name, bytes);
        if (name == "/dev/fd/") name += std::to_string(pipe_end = filled_pipe(bytes));
        if (name == "/dev/stdin") {
            saved_stdin = ::dup(0);
            pipe_end = filled_pipe(bytes);
            ::dup2(pipe_end, 0);
        }
        G(slot::result2) = 0;
        Word s = open(slot::openin, name);
        ASSERT_NE(s, 0) << "result2 " << G(slot::result2);
        expect_reserved_words_clear(s);
        EXPECT_EQ(read(s, 4100), bytes.substr(0, 4100));
        expect_no_positions(s);
        EXPECT_EQ(read(s), bytes.substr(4100));
        EXPECT_EQ(call(slot::getbinch), -1) << "the end stays";
        call(slot::endstream, s);
        if (child > 0) {
            int status = -1;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_EQ(status, 0);
        }
        if (saved_stdin >= 0) {
            ::dup2(saved_stdin, 0);
            ::close(saved_stdin);
        }
        if (pipe_end >= 0) ::close(pipe_end);
    }
}

// What a pipe holds so far is read at once: a line written into it is there without
// waiting for a whole block or for the writer to end. A reading that waited would hang
// here, so an alarm ends the run instead.
TEST_F(DiscPipe, APipeIsReadAsItsBytesArrive)
{
    alarm(30);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], "line\n", 5), 5);
    Word s = open(slot::openin, "/dev/fd/" + std::to_string(fds[0]));
    ASSERT_NE(s, 0);
    EXPECT_EQ(read(s, 5), "line\n");
    ASSERT_EQ(::write(fds[1], "more", 4), 4);
    ::close(fds[1]);
    EXPECT_EQ(read(s), "more");
    call(slot::endstream, s);
    ::close(fds[0]);
    alarm(0);
}

// A pipe cannot be updated in place: opening one for both directions is refused as a file
// that cannot be opened.
TEST_F(DiscPipe, PipeForInoutIsRefused)
{
    int end = filled_pipe("abc");
    G(slot::result2) = 0;
    EXPECT_EQ(open(slot::openinout, "/dev/fd/" + std::to_string(end)), 0);
    EXPECT_EQ(G(slot::result2), 100);
    ::close(end);
}

// Output to a pipe goes out in order and each byte once, however often the buffer is
// emptied before it is full.
TEST_F(DiscPipe, OutputToAPipeGoesOutOnce)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    Word s = open(slot::openout, "/dev/fd/" + std::to_string(fds[1]));
    ::close(fds[1]);
    ASSERT_NE(s, 0);
    expect_reserved_words_clear(s);
    const std::string bytes = pattern(10000);
    EXPECT_EQ(write(s, bytes.substr(0, 100)), TRUE);
    EXPECT_EQ(call(slot::flushstream, s), TRUE);
    EXPECT_EQ(call(slot::flushstream, s), TRUE);
    EXPECT_EQ(write(s, bytes.substr(100, 5000)), TRUE);
    EXPECT_EQ(call(slot::flushstream, s), TRUE);
    EXPECT_EQ(write(s, bytes.substr(5100)), TRUE);
    expect_no_positions(s);
    call(slot::endstream, s);
    std::string got;
    char chunk[4096];
    for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;) got.append(chunk, static_cast<std::size_t>(n));
    ::close(fds[0]);
    EXPECT_EQ(got, bytes);
}

}  // namespace
