// SPDX-License-Identifier: MIT
// Disc streams a program leaves open: the end of the run writes back what is still in
// their buffers, oldest stream first, and closes them, whether the run ends by returning
// from progstart or by finish. A stream whose bytes cannot be kept then is reported and
// fails the run; an scb the program gave back and reused is no stream to close.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "run_program.h"
#include "scratch_directory.h"

namespace {

class UnclosedStreams : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(dir_.make("unclosed"));
        std::ofstream(dir_.path("in")) << "input";
    }
    std::string contents(const char* name) const
    {
        std::ifstream in(dir_.path(name));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The streams every run leaves open reached their files.
    void expect_the_files_written() const
    {
        EXPECT_EQ(contents("hello"), "hello 42\n");
        EXPECT_EQ(contents("order"), "second!!") << "the stream opened first is written back first";
        EXPECT_EQ(contents("in"), "input");
    }
    wt::ScratchDirectory dir_;
};

TEST_F(UnclosedStreams, BufferedBytesReachTheirFilesAtTheEnd)
{
    for (const char* ending : {"return", "f"}) {
        SCOPED_TRACE(ending);
        RunOptions options;
        options.environment = {"WORD_HEAP_CHECK=1"};
        ::Run run = run_program(test_program("unclosed_streams"), {dir_.path(), ending}, options);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, console("streams left open\n"));
        EXPECT_EQ(run.err, "word heap: 0 words in use at exit\n") << "every stream was closed";
        expect_the_files_written();
    }
}

// A stream left open whose bytes cannot be kept at the end (a full disc, a file beyond
// the size limit, a file that does not close) is reported, the streams after it are still
// closed, and the run fails: with the program's own code if it has one, else 1.
TEST_F(UnclosedStreams, BytesThatCannotBeKeptAtTheEndFailTheRun)
{
    const std::string write_failed = "DLIB: write failed on block 0\r\n";
    const std::string code_3 = "\nExecution finished, return code 3\n";
    const std::string lost = "lose=" + dir_.path("lost");
    const struct {
        std::vector<std::string> words;
        unsigned long file_size;
        int status;
        std::string after;  // what follows "streams left open"
    } cases[] = {
        {{"lose=/dev/full"}, 0, 1, write_failed},
        {{"f", "lose=/dev/full"}, 0, 1, write_failed},
        {{lost}, 64, 1, write_failed},
        {{"f", lost}, 64, 1, write_failed},
        {{"rc=3", "lose=/dev/full"}, 0, 3, write_failed + code_3},
        {{"f", "rc=3", lost}, 64, 3, write_failed + code_3},
        {{"unclosable"}, 0, 1, "DLIB: close failed\r\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{dir_.path()};
        args.insert(args.end(), c.words.begin(), c.words.end());
        SCOPED_TRACE(c.words.back() + (c.words[0] == "f" ? " by finish" : ""));
        RunOptions options;
        options.environment = {"WORD_HEAP_CHECK=1"};
        options.file_size_bytes = c.file_size;
        ::Run run = run_program(test_program("unclosed_streams"), args, options);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, console("streams left open\n") + c.after);
        EXPECT_EQ(run.err, "word heap: 0 words in use at exit\n") << "every stream was closed";
        expect_the_files_written();
    }
}

// What is no longer a stream is left alone: the scb of a stream given back with freevec
// and taken again as the program's own vector, and a stream whose handle was closed behind
// its back and taken over by the next file opened. The end of the run closes the streams
// still open and nothing else.
TEST_F(UnclosedStreams, WhatIsNoLongerAStreamIsNotClosed)
{
    const struct {
        const char* word;
        const char* said;  // before "streams left open"
        const char* gone;  // the file of the stream that is gone
    } cases[] = {{"reuse", "the scb was taken again\n", "given-back"}, {"stale", "", "stale"}};
    for (const auto& c : cases)
        for (const char* ending : {"return", "f"}) {
            SCOPED_TRACE(std::string(c.word) + " " + ending);
            ::Run run = run_program(test_program("unclosed_streams"), {dir_.path(), c.word, ending});
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.out, console(std::string(c.said) + "streams left open\n"));
            EXPECT_EQ(run.err, "");
            expect_the_files_written();
            EXPECT_EQ(contents(c.gone), "") << "its bytes went with it";
        }
}

}  // namespace
