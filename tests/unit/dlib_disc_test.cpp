// SPDX-License-Identifier: MIT
// Disc streams block by block: reading, writing, updating in place, and what happens when
// the host file does not behave.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "dlib_fixtures.h"

namespace {

using dlib_fixtures::bad_sys;
using dlib_fixtures::pattern;
using wt::call;

class DiscStream : public dlib_fixtures::DiscTest {};

// The (block, end) of each buffer a reader was handed, watched from getbinch.
std::vector<std::pair<Word, Word>> blocks_read(Word s, std::string& bytes)
{
    call(slot::useinput, s);
    std::vector<std::pair<Word, Word>> seen{{word::at(s)[scb::block], word::at(s)[scb::end]}};
    for (Word c; bytes.size() < (1 << 20) && (c = call(slot::getbinch)) != -1;) {
        bytes += static_cast<char>(c);
        const Word* w = word::at(s);
        if (w[scb::pos] == 1 && bytes.size() > 1) seen.emplace_back(w[scb::block], w[scb::end]);
    }
    return seen;
}

using Blocks = std::vector<std::pair<Word, Word>>;

TEST_F(DiscStream, ReadingGoesBlockByBlockToTheEnd)
{
    struct Case {
        std::size_t size;
        Blocks blocks;
    } cases[] = {
        {0, {{0, 0}}},
        {1, {{0, 1}}},
        {4096, {{0, 4096}}},
        {8192, {{0, 4096}, {1, 4096}}},
        {10000, {{0, 4096}, {1, 4096}, {2, 1808}}},
    };
    for (const Case& c : cases) {
        make("f", pattern(c.size));
        Word s = open(slot::openin, "f");
        ASSERT_NE(s, 0);
        wt::CaptureStdout captured;
        std::string bytes;
        EXPECT_EQ(blocks_read(s, bytes), c.blocks) << c.size;
        EXPECT_EQ(bytes, pattern(c.size));
        EXPECT_EQ(call(slot::getbinch), -1) << "end of stream stays";
        EXPECT_EQ(G(slot::result2), -1);
        EXPECT_EQ(scb(s)[scb::block], scb(s)[scb::lblock]);
        EXPECT_EQ(captured.stop(), "") << "no diagnostic";
        call(slot::endstream, s);
    }
}

TEST_F(DiscStream, GetchAndGetwordsOnAFile)
{
    make("f", std::string("a\r\nb") + pattern(5000));
    Word s = open(slot::openin, "f");
    EXPECT_EQ(read(s, 3, slot::getch), "a\nb");
    Word v = wt::vec(1250);
    EXPECT_EQ(call(slot::getwords, v, 1251), 1250) << "5000 bytes are 1250 words";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(word::at(v)), 5000), pattern(5000));
    call(slot::endstream, s);
}

// A block goes to the file when the buffer fills and at closing; nothing earlier.
TEST_F(DiscStream, WritingFillsBlocksAndTheLastGoesAtClosing)
{
    for (std::size_t size : {0u, 1u, 4096u, 4097u, 10000u}) {
        Word s = open(slot::openout, "f");
        ASSERT_NE(s, 0);
        const std::string bytes = pattern(size);
        EXPECT_EQ(write(s, bytes), TRUE);
        EXPECT_EQ(content("f").size(), size == 0 ? 0 : (size - 1) / 4096 * 4096) << size;
        call(slot::endstream, s);
        EXPECT_EQ(content("f"), bytes) << size;
    }
    Word s = open(slot::openout, "g");
    Word v = wt::vec(2499);
    std::memcpy(word::at(v), pattern(10000).data(), 10000);
    call(slot::useoutput, s);
    EXPECT_EQ(call(slot::putwords, v, 2500), TRUE);
    call(slot::endstream, s);
    EXPECT_EQ(content("g"), pattern(10000));
}

// /dev/full opens for output and refuses every write: the writer is told, with a
// diagnostic, instead of the bytes vanishing.
TEST_F(DiscStream, WriteBackThatFailsIsReportedAndRefused)
{
    Word s = open(slot::openout, "/dev/full");
    ASSERT_NE(s, 0);
    EXPECT_EQ(write(s, pattern(4096)), TRUE) << "the first block is still in the buffer";
    const std::string failed = "DLIB: write failed on block 0\r\n";
    wt::CaptureStdout captured;
    EXPECT_EQ(call(slot::wrch, 'x'), FALSE);
    EXPECT_EQ(call(slot::wrch, 'y'), FALSE);
    Word v = wt::vec(0);
    EXPECT_EQ(call(slot::putwords, v, 1), FALSE);
    EXPECT_EQ(call(slot::flushstream, s), FALSE);
    EXPECT_EQ(captured.stop(), failed + failed + failed + failed);
    EXPECT_EQ(scb(s)[scb::block], 0) << "the block stays for another attempt";
    wt::CaptureStdout at_close;
    call(slot::endstream, s);
    EXPECT_EQ(at_close.stop(), failed);
}

// A file that shrinks after opening makes a block before the last short: it is delivered
// once with its report, then reading moves on and comes to an end. A refill that goes
// round for ever would hang inside getbinch, so an alarm ends the run instead.
TEST_F(DiscStream, ShortBlockBeforeTheLastIsDeliveredOnce)
{
    alarm(30);
    struct Case {
        off_t shrunk_to;
        std::string report;
    } cases[] = {
        {5000, "DLIB: fh0readfn block 1 lblock 2 end 904\r\n" + bad_sys},
        {4096, "DLIB: fh0readfn block 1 lblock 2 end 0\r\n" + bad_sys},
    };
    for (const Case& c : cases) {
        make("f", pattern(10000));
        Word s = open(slot::openin, "f");
        ASSERT_EQ(::truncate("f", c.shrunk_to), 0);
        wt::CaptureStdout captured;
        wt::SysabortCodes codes;
        EXPECT_EQ(read(s), pattern(static_cast<std::size_t>(c.shrunk_to)));
        EXPECT_EQ(captured.stop(), c.report);
        EXPECT_EQ(codes.take(), std::vector<Word>{9999});
        call(slot::endstream, s);
    }
    alarm(0);
}

TEST_F(DiscStream, InoutWritesInTheMiddleKeepTheNeighbouringBytes)
{
    std::string expected = pattern(10000);
    make("f", expected);
    Word s = open(slot::openinout, "f");
    ASSERT_EQ(point(s, 1, 100), TRUE);
    write(s, "XYZ");
    ASSERT_EQ(point(s, 0, 10), TRUE);
    write(s, "ab");
    ASSERT_EQ(point(s, 0, 4094), TRUE);
    write(s, "1234");  // across into block 1, which is read first
    call(slot::endstream, s);
    expected.replace(4096 + 100, 3, "XYZ");
    expected.replace(10, 2, "ab");
    expected.replace(4094, 4, "1234");
    EXPECT_EQ(content("f"), expected);
}

TEST_F(DiscStream, InoutReadsWhatItWroteAndGrowsTheFile)
{
    Word s = open(slot::openinout, "new");
    ASSERT_NE(s, 0);
    write(s, pattern(5000));
    EXPECT_EQ(scb(s)[scb::lblock], 1);
    ASSERT_EQ(point(s, 0, 0), TRUE);
    EXPECT_EQ(read(s), pattern(5000));
    call(slot::endstream, s);
    EXPECT_EQ(content("new"), pattern(5000));
}

// An input stream selected as output takes no byte: each writer is refused with the
// report of a stream that cannot be emptied, and reading goes on through every block with
// the file's own bytes.
TEST_F(DiscStream, WritingIntoAnInputStreamIsRefusedAndReadingGoesOn)
{
    const std::string file = pattern(10000);
    make("f", file);
    Word s = open(slot::openin, "f");
    EXPECT_EQ(read(s, 10), file.substr(0, 10));
    wt::CaptureStdout captured;
    call(slot::useoutput, s);
    Word v = wt::vec(0);
    Word results[] = {call(slot::wrch, 'x'), call(slot::putbinch, 'y'), call(slot::putwords, v, 1)};
    EXPECT_EQ(captured.stop(), bad_sys + bad_sys + bad_sys + bad_sys) << "the selection and each writer";
    for (Word r : results) EXPECT_EQ(r, FALSE);
    EXPECT_EQ(scb(s)[scb::written], FALSE);
    EXPECT_EQ(getpos(s), std::make_pair(0, 10));
    EXPECT_EQ(read(s), file.substr(10));
    call(slot::endstream, s);
    EXPECT_EQ(content("f"), file);
}

// Replaces the host handle of s by a descriptor of the same file opened with flags, and
// puts the original back (closing the stand-in) when it goes out of scope.
class HandleSwap {
public:
    HandleSwap(Word s, const char* name, int flags) : s_(s), saved_(word::at(s)[scb::handle])
    {
        fd_ = ::open(name, flags);
        word::at(s)[scb::handle] = fd_;
    }
    ~HandleSwap()
    {
        word::at(s_)[scb::handle] = saved_;
        ::close(fd_);
    }

private:
    Word s_, saved_;
    int fd_;
};

// Through a read-only descriptor the write-back fails: neither a refill nor a move may
// then reuse the buffer, and the bytes reach the file once the handle works again.
TEST_F(DiscStream, UnsavedBlockIsKeptWhenAMoveOrRefillCannotWriteItBack)
{
    make("f", pattern(10000));
    Word s = open(slot::openinout, "f");
    write(s, "Q");
    {
        HandleSwap swap(s, "f", O_RDONLY);
        wt::CaptureStdout captured;
        wt::SysabortCodes codes;
        EXPECT_EQ(point(s, 1, 0), FALSE);
        EXPECT_EQ(codes.take(), std::vector<Word>{5001});
        EXPECT_EQ(getpos(s), std::make_pair(0, 1)) << "not moved";
        EXPECT_EQ(read(s), pattern(10000).substr(1, 4095)) << "the refill fails, the block stays";
        EXPECT_EQ(scb(s)[scb::block], 0);
        const std::string failed = "DLIB: write failed on block 0\r\n";
        EXPECT_EQ(captured.stop(), failed + bad_sys + failed);
    }
    call(slot::endstream, s);
    EXPECT_EQ(content("f"), "Q" + pattern(10000).substr(1));
}

// Through a write-only descriptor the old block is saved but the new one cannot be read:
// point answers FALSE and leaves the buffer empty, so the old block's bytes never land in
// the new one.
TEST_F(DiscStream, FailedPointLeavesNoStaleBytesForTheNewBlock)
{
    make("f", pattern(10000));
    Word s = open(slot::openinout, "f");
    write(s, "Q");
    {
        HandleSwap swap(s, "f", O_WRONLY);
        wt::CaptureStdout captured;
        wt::SysabortCodes codes;
        EXPECT_EQ(point(s, 1, 0), FALSE);
        EXPECT_EQ(captured.stop(), "DLIB: point fh0getbuf failed block 1 => 4096\r\n" + bad_sys);
        EXPECT_EQ(codes.take(), std::vector<Word>{5001});
        EXPECT_EQ(scb(s)[scb::end], 0);
    }
    call(slot::endstream, s);
    EXPECT_EQ(content("f"), "Q" + pattern(10000).substr(1));
}

}  // namespace
