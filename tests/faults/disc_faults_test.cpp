// SPDX-License-Identifier: MIT
// Disc streams on files that fail under them: a full disc (/dev/full), a file whose reads
// fail once it is open, one whose writes fail, and files that cannot be opened. Every
// operation (opening, reading, writing, getpos, point, the record operations, closing)
// answers as the streams describe, the run goes on to its end, and nothing is left
// allocated.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "run_program.h"
#include "scratch_directory.h"

namespace {

// Console lines as text: the console's CR LF CR and the direct writes' CR LF as newlines.
std::string text_of(const std::string& out)
{
    return std::regex_replace(std::regex_replace(out, std::regex("\r\n\r"), "\n"), std::regex("\r\n"), "\n");
}

struct DiscCase {
    std::vector<std::string> args;
    std::string text;     // what the run writes, without the write-failure reports
    const char* failing;  // the report of a block that cannot be written back, or none
};

class DiscFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(dir_.make("fault-disc"));
        std::ofstream(dir_.path("in")) << std::string(10000, 'q');
    }
    std::string file(const char* name) const { return dir_.path(name); }
    std::string contents(const char* name) const
    {
        std::ifstream in(file(name));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    wt::ScratchDirectory dir_;
};

TEST_F(DiscFaults, EveryOperationAnswersAndTheRunGoesOn)
{
    const std::string point_failed = "\nBad sys 0\npoint (0,5) 0\nread 0 bytes, result2 -1\nclosed\n";
    const DiscCase cases[] = {
        {{"full-out", "/dev/full"}, "open: a stream\nwrote 10000 bytes, # refused\nclosed\n",
         "DLIB: write failed on block 0"},
        {{"full-inout", "/dev/full"},
         "open: a stream\nread 4096 bytes, result2 -1\nwrote 5000 bytes, # refused\ngetpos -1: (1,4096)\n" + point_failed,
         "DLIB: write failed on block 1"},
        {{"unwritable-out", file("out")}, "open: a stream\nwrote 5000 bytes, # refused\nclosed\n",
         "DLIB: write failed on block 0"},
        // Block 0 was read at opening; the refill of block 1 and the move back both fail.
        {{"unreadable-in", file("in")},
         "open: a stream\nread 4096 bytes, result2 -1\ngetpos -1: (1,0)\n"
         "DLIB: point fh0getbuf failed block 0 => 0\n" + point_failed,
         nullptr},
        {{"unreadable-inout", file("in")},
         "open: a stream\nread 4096 bytes, result2 -1\nwrote 100 bytes, 0 refused\ngetpos -1: (1,100)\n"
         "DLIB: point fh0getbuf failed block 0 => 100\n" + point_failed,
         nullptr},
        {{"refused", dir_.path("no-such-directory/f")},
         "open " + dir_.path("no-such-directory/f") + ": 0, result2 100\n" + "open " + dir_.path("no-such-directory/f") +
             ": 0, result2 100\n" + "open " + dir_.path("no-such-directory/f") + ": 0, result2 100\n",
         nullptr},
        {{"refused", dir_.path()},
         "open " + dir_.path() + ": 0, result2 100\nopen " + dir_.path() + ": 0, result2 100\nopen " + dir_.path() +
             ": 0, result2 100\n",
         nullptr},
    };
    for (const DiscCase& c : cases) {
        RunOptions options;
        options.environment = {"WORD_HEAP_CHECK=1"};
        ::Run run = run_program(test_program("disc_faults"), c.args, options);
        const std::string name = c.args[0];
        EXPECT_EQ(run.status, 0) << name;
        EXPECT_EQ(run.err, "word heap: 0 words in use at exit\n") << name;

        // Each write that is refused says so, and nothing else repeats: at most one report
        // per refused write, one at the move and one at the close.
        std::string text = text_of(run.out);
        long reports = 0;
        if (c.failing) {
            const std::string line = std::string(c.failing) + "\n";
            for (std::size_t at; (at = text.find(line)) != std::string::npos; ++reports) text.erase(at, line.size());
        }
        std::smatch m;
        std::string expected = c.text;
        if (std::regex_search(text, m, std::regex("bytes, (\\d+) refused")) && c.failing) {
            const long refused_writes = std::stol(m[1]);
            EXPECT_GE(refused_writes, 1) << name;
            EXPECT_GE(reports, 1) << name;
            EXPECT_LE(reports, refused_writes + 2) << name;
            expected.replace(expected.find('#'), 1, m[1]);
        }
        EXPECT_EQ(text, expected) << name;
    }
    // The bytes written to the file whose reads fail reached it, in block 1, and nothing
    // else of it changed.
    std::string in = contents("in");
    ASSERT_EQ(in.size(), 10000u);
    std::string written;
    for (int i = 0; i < 100; ++i) written += static_cast<char>('a' + i % 26);
    EXPECT_EQ(in.substr(4096, 100), written);
    EXPECT_EQ(in.substr(0, 4096) + in.substr(4196), std::string(9900, 'q'));
}

// The record operations on an inout stream whose writes or reads fail: each answers, the
// diagnostics are those of the stream procedures, and the run comes to its end. Records
// of a full disc fit only while its one buffered block lasts; none can be read from a
// file whose reads fail, though all can be written to it.
TEST_F(DiscFaults, RecordOperationsAnswerOnFailingFiles)
{
    const std::regex diagnostic("|Bad sys 0|DLIB: point beyond end of file, .*|block=.*|DLIB: point fh0getbuf failed .*|"
                                "DLIB: write failed on block \\d+|DLIB: fh0wrfn getbuf failed .*|DLIB: appendstream called");
    const std::regex result("(put\\.record|read\\.record): (\\d+) of 10|recordpoint 3: (-1|0), whichrecord \\d+|"
                            "(clearrecords 6|rewindfile|appendstream): (-1|0)|open: a stream|closed");
    for (const char* mode : {"records-full", "records-unreadable"}) {
        const bool full = std::string(mode) == "records-full";
        RunOptions options;
        options.environment = {"WORD_HEAP_CHECK=1"};
        ::Run run = run_program(test_program("disc_faults"), {mode, full ? "/dev/full" : file("in")}, options);
        EXPECT_EQ(run.status, 0) << mode;
        EXPECT_EQ(run.err, "word heap: 0 words in use at exit\n") << mode;
        std::string text = text_of(run.out);
        std::vector<std::string> results;
        for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
            std::string line = text.substr(at, nl - at);
            if (std::regex_match(line, diagnostic)) continue;
            EXPECT_TRUE(std::regex_match(line, result)) << mode << ": " << line;
            results.push_back(line);
        }
        ASSERT_EQ(results.size(), 8u) << mode << "\n" << text;
        EXPECT_EQ(results.back(), "closed") << mode;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(results[1], m, std::regex("put\\.record: (\\d+) of 10")));
        ASSERT_TRUE(std::regex_match(results[2], m, std::regex("read\\.record: (\\d+) of 10")));
        if (full) {
            EXPECT_NE(results[1], "put.record: 10 of 10");
        } else {
            EXPECT_EQ(results[1], "put.record: 10 of 10");
            EXPECT_EQ(results[2], "read.record: 0 of 10");
        }
    }
}

}  // namespace
