// SPDX-License-Identifier: MIT
// getpos and point on disc streams, and their refusals.
#include "dlib_fixtures.h"

namespace {

using dlib_fixtures::bad_sys;
using dlib_fixtures::pattern;
using wt::call;

// Moves disc streams about with point and checks the result with getpos, the scb words and the
// bytes read next. A position is a pair of block number and offset within a block of 4096 bytes,
// kept in a two-word vector. An offset may equal the block's length, so the end of one block and
// the start of the next name the same byte. A target in the buffered block just sets pos, while
// another block means writing back a changed buffer and loading anew. Refused moves answer FALSE
// and leave the position as it was.
class DiscPosition : public dlib_fixtures::DiscTest {};

TEST_F(DiscPosition, OnlyDiscStreamsHaveAPositionAndOnlyReadableOnesMove)
{
    Word v = wt::vec(1);
    word::at(v)[0] = word::at(v)[1] = 77;
    Word nil = open(slot::openinout, "nil:");
    // The list ends with 0, so both calls must also refuse a null stream and not follow it.
    for (Word s : {rootnode()[scb::rootnode_console_in], rootnode()[scb::rootnode_console_out], nil, 0}) {
        EXPECT_EQ(call(slot::getpos, s, v), FALSE);
        EXPECT_EQ(call(slot::point, s, v), FALSE);
    }
    EXPECT_EQ(word::at(v)[0], 77) << "posv untouched";
    EXPECT_EQ(word::at(v)[1], 77);
    call(slot::endstream, nil);

    Word out = open(slot::openout, "f");
    write(out, "abc");
    // An output-only stream can tell its position but not change it, not even within the block it
    // still has in its buffer.
    EXPECT_EQ(getpos(out), std::make_pair(0, 3));
    EXPECT_EQ(point(out, 0, 0), FALSE) << "an output-only stream cannot be moved";
    call(slot::endstream, out);
    EXPECT_EQ(content("f"), "abc");
}

// A position kept with getpos leads back to the same byte, from wherever the stream has
// gone since.
TEST_F(DiscPosition, GetposThenPointReturnsToTheSameByte)
{
    const std::string file = pattern(10000);
    make("f", file);
    Word s = open(slot::openin, "f");
    // getbinch takes no stream argument; it reads from the stream selected here.
    call(slot::useinput, s);
    // The values sit on both sides of block boundaries: 4095 is the last byte of block 0, 4096 the
    // first of block 1, 9999 the last of the file.
    for (std::size_t at : {0u, 1u, 4095u, 4096u, 5000u, 8192u, 9999u}) {
        // The loop below reads up to the wanted byte. At a boundary (0,4096) and (1,0) both come
        // to 4096, so the sum does not depend on which of them getpos gives.
        ASSERT_EQ(point(s, 0, 0), TRUE);
        while (static_cast<std::size_t>(getpos(s).first) * 4096 + getpos(s).second < at) call(slot::getbinch);
        Word v = wt::vec(1);
        ASSERT_EQ(call(slot::getpos, s, v), TRUE);
        EXPECT_EQ(word::at(v)[0] * 4096 + word::at(v)[1], static_cast<Word>(at));
        // This leaves block 2 in the buffer, so for positions in earlier blocks point has to load
        // the block again.
        read(s);  // to the end, far from the position
        ASSERT_EQ(call(slot::point, s, v), TRUE);
        // getbinch gives bytes as 0 to 255 and keeps -1 for the end, so a char that may be signed
        // is converted before comparing.
        EXPECT_EQ(call(slot::getbinch), static_cast<unsigned char>(file[at])) << at;
    }
    call(slot::endstream, s);
}

TEST_F(DiscPosition, PointToTheEndOfABlockReadsOnFromTheNext)
{
    const std::string file = pattern(10000);
    make("f", file);
    Word s = open(slot::openin, "f");
    ASSERT_EQ(point(s, 1, 4096), TRUE);
    // Offset 4096 has no byte in block 1; reading refills with block 2 and gives byte 2 * 4096 =
    // 8192.
    EXPECT_EQ(read(s, 1), file.substr(8192, 1));
    ASSERT_EQ(point(s, 2, 1808), TRUE) << "the end of the last block";
    EXPECT_EQ(read(s), "");
    call(slot::endstream, s);
}

// Within the buffered block point only sets pos: it works with no usable host file.
TEST_F(DiscPosition, PointWithinTheBufferedBlockMakesNoHostCall)
{
    make("f", pattern(5000));
    Word s = open(slot::openin, "f");
    Word handle = scb(s)[scb::handle];
    scb(s)[scb::handle] = 999;
    EXPECT_EQ(point(s, 0, 3), TRUE);
    EXPECT_EQ(point(s, 0, 4096), TRUE) << "p = end";
    EXPECT_EQ(getpos(s), std::make_pair(0, 4096));
    // The real handle must be back before closing, or endstream would work on 999 and leave the
    // file open.
    scb(s)[scb::handle] = handle;
    call(slot::endstream, s);
}

TEST_F(DiscPosition, StartOfTheBlockAfterTheLastIsTheEndOfTheLast)
{
    Word s = open(slot::openinout, "f");
    write(s, pattern(4096));
    // The 4096 bytes fill block 0, which stays in the buffer, and there is no block 1 yet. (1,0)
    // is therefore taken as the end of block 0, and getpos answers (0,4096).
    EXPECT_EQ(point(s, 1, 0), TRUE) << "the full last block is in the buffer";
    EXPECT_EQ(getpos(s), std::make_pair(0, 4096));
    call(slot::endstream, s);

    make("g", pattern(10000));
    s = open(slot::openin, "g");
    wt::CaptureStdout captured;
    EXPECT_EQ(point(s, 3, 0), FALSE) << "the last block is not full";
    // (3,0) is one block after the last, so it is turned into (2,4096), which the first line
    // reports; posv keeps what was asked. Block 2 holds 1808 bytes, so 4096 lies beyond its end.
    EXPECT_EQ(captured.stop(), "DLIB: point beyond end of file, blkno=2 pos=4096\r\n"
                               "block=0 end=4096 lblock=2 posv=(3,0)\r\n" +
                                   bad_sys);
    EXPECT_EQ(getpos(s), std::make_pair(0, 0));
    call(slot::endstream, s);
}

// The last block's length is lbytes while another block is buffered, and its end while
// it is in the buffer, so bytes written there are within reach.
TEST_F(DiscPosition, BeyondTheEndOfTheLastBlockIsRefused)
{
    make("f", pattern(10000));
    Word s = open(slot::openinout, "f");
    wt::CaptureStdout captured;
    // Block 0 is in the buffer, so the limit comes from lbytes: 1808 is the end of the file and
    // 1809 one too far.
    EXPECT_EQ(point(s, 2, 1809), FALSE);
    EXPECT_EQ(captured.stop(), "DLIB: point beyond end of file, blkno=2 pos=1809\r\n"
                               "block=0 end=4096 lblock=2 posv=(2,1809)\r\n" +
                                   bad_sys);
    EXPECT_EQ(getpos(s), std::make_pair(0, 0)) << "not moved";

    ASSERT_EQ(point(s, 2, 1808), TRUE);
    write(s, "0123456789");
    // Ten bytes written at 1808 move the end of the buffered block to 1818, which counts before
    // anything reaches the file.
    EXPECT_EQ(point(s, 2, 1818), TRUE);
    // Leaving the block writes it back and brings lbytes up to 1818, so the same position is still
    // within reach from block 0.
    ASSERT_EQ(point(s, 0, 0), TRUE);
    EXPECT_EQ(scb(s)[scb::lbytes], 1818) << "the last block was written back";
    EXPECT_EQ(point(s, 2, 1818), TRUE);
    wt::CaptureStdout again;
    // With offset 1 there is no earlier block end to fall back on, so (3,1) is reported as given.
    // A negative block number gets the same report.
    EXPECT_EQ(point(s, 3, 1), FALSE);
    EXPECT_EQ(point(s, -1, 0), FALSE);
    EXPECT_EQ(again.stop(), "DLIB: point beyond end of file, blkno=3 pos=1\r\n"
                            "block=2 end=1818 lblock=2 posv=(3,1)\r\n" +
                                bad_sys +
                                "DLIB: point beyond end of file, blkno=-1 pos=0\r\n"
                                "block=2 end=1818 lblock=2 posv=(-1,0)\r\n" +
                                bad_sys);
    call(slot::endstream, s);
    EXPECT_EQ(content("f"), pattern(10000) + "0123456789");
}

// An offset outside 0 to 4096 would reach outside the buffer: refused before anything
// moves, in any block. Above 4096 in the last block or beyond it, the position lies
// beyond the end of the file and is reported as such.
TEST_F(DiscPosition, OffsetOutsideTheBlockIsRefused)
{
    make("f", pattern(10000));
    Word s = open(slot::openinout, "f");
    // Leaves an unsaved byte in block 0 and the position at (0,1); the refusals below must disturb
    // neither.
    write(s, "W");
    auto n = [](Word w) { return std::to_string(w); };
    // A large offset is not carried into the next block: (1,5000) would be byte 9096 of a file of
    // 10000, yet it is refused. A negative offset is out of range in any block, even past the
    // last, as (3,-5) shows.
    struct Case {
        Word block, offset;
        bool beyond_end;
    } cases[] = {{0, -1, false},     {0, 4097, false}, {1, 5000, false}, {1, -4096, false},
                 {2, -1, false},     {3, -5, false},   {2, 4097, true},  {2, 100000, true},
                 {3, 5000, true}};
    for (const Case& c : cases) {
        wt::CaptureStdout captured;
        wt::SysabortCodes codes;
        EXPECT_EQ(point(s, c.block, c.offset), FALSE);
        // Both kinds of refusal end in the same code, so the printed text is what tells them
        // apart.
        EXPECT_EQ(codes.take(), std::vector<Word>{999});
        const std::string at = "blkno=" + n(c.block) + " pos=" + n(c.offset);
        EXPECT_EQ(captured.stop(), c.beyond_end ? "DLIB: point beyond end of file, " + at +
                                                      "\r\nblock=0 end=4096 lblock=2 posv=(" + n(c.block) + "," +
                                                      n(c.offset) + ")\r\n" + bad_sys
                                                : "DLIB: point offset out of range, " + at + "\r\n" + bad_sys);
        EXPECT_EQ(getpos(s), std::make_pair(0, 1));
    }
    call(slot::endstream, s);
    EXPECT_EQ(content("f"), "W" + pattern(10000).substr(1));
}

}  // namespace
