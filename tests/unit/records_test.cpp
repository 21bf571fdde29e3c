// SPDX-License-Identifier: MIT
// Disc streams as whole files and as fixed-length records.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "dlib_fixtures.h"

namespace {

using dlib_fixtures::bad_sys;
using dlib_fixtures::pattern;
using wt::call;
using Position = std::pair<Word, Word>;

// What point writes when it refuses a position beyond the end of the file.
std::string beyond_end(Word b, Word p, Word cb, Word e, Word lb)
{
    // The refused position (b, p) appears twice, at the head and again as posv, while cb, e and lb
    // describe the stream as it stood before the call. e belongs to the current block, not to the
    // file: a stream in block 0 of a 10000-byte file reports 4096, and one in a 100-byte file
    // reports 100.
    auto n = [](Word w) { return std::to_string(w); };
    return "DLIB: point beyond end of file, blkno=" + n(b) + " pos=" + n(p) + "\r\nblock=" + n(cb) + " end=" + n(e) +
           " lblock=" + n(lb) + " posv=(" + n(b) + "," + n(p) + ")\r\n" + bad_sys;
}

// The helpers reach the routines under test through their global slots and carry bytes between C++
// strings and word vectors. Record lengths are never passed along: both record helpers rely on the
// length the test stored in the stream with setrecwords.
class Records : public dlib_fixtures::DiscTest {
protected:
    static std::string append_trace() { return "DLIB: appendstream called\r\n" + bad_sys; }
    // The text names the current coroutine, so it is built on each call and not kept as a
    // constant.
    static std::string not_inout()
    {
        return "BLIB co=" + std::to_string(G(slot::currco)) + ": put.record id not inout\r\n" + bad_sys;
    }
    // Reads record recno of s; the bytes that arrived, the answer in *result.
    static std::string read_record(Word s, Word recno, Word* result)
    {
        // The length is taken from the stream, so setrecwords has to come first. The vector's
        // upper bound n / 4 + 1 gives n / 4 + 2 words, all filled with dots: for a 12-byte record
        // that is 5 words. Bytes the read did not deliver stay visible as dots in the returned
        // string.
        Word n = scb(s)[scb::recbytes];
        Word v = wt::vec(n / 4 + 1);
        std::memset(word::at(v), '.', 4 * static_cast<std::size_t>(n / 4 + 2));
        *result = call(slot::read_record, v, recno, s);
        return std::string(reinterpret_cast<char*>(word::at(v)), static_cast<std::size_t>(n));
    }
    // The routine takes its byte count from the stream's record length and not from the string, so
    // callers pass a string of exactly one record. A shorter one would let unset words of the
    // vector into the file.
    static Word put_record(Word s, Word recno, const std::string& bytes)
    {
        Word v = wt::vec(static_cast<Word>(bytes.size() / 4 + 1));
        std::memcpy(word::at(v), bytes.data(), bytes.size());
        return call(slot::put_record, v, recno, s);
    }
    Word open_file(int opener, const std::string& content, const std::string& name = "f")
    {
        make(name, content);
        Word s = open(opener, name);
        // A fatal assertion needs a function returning void, so this only records the failure and
        // the caller goes on with stream 0.
        EXPECT_NE(s, 0);
        return s;
    }
};

TEST_F(Records, SetrecwordsAnswersThePreviousLength)
{
    Word s = open_file(slot::openin, "x");
    // A newly opened stream has record length 0, which is the first answer. Lengths go in and out
    // as words but are stored as bytes, so 3 is kept as 12 and comes back as 3.
    EXPECT_EQ(call(slot::setrecwords, s, 3), 0);
    EXPECT_EQ(scb(s)[scb::recbytes], 12);
    EXPECT_EQ(call(slot::setrecwords, s, 1024), 3);
    EXPECT_EQ(call(slot::setrecwords, s, 0), 1024);
    call(slot::endstream, s);
}

// Record n starts at byte n * recbytes; whichrecord finds n again from that position.
TEST_F(Records, RecordpointAndWhichrecordAgree)
{
    Word s = open_file(slot::openin, pattern(10000));
    // Blocks hold 4096 bytes. Record 342 of 3 words starts at 342 * 12 = 4104, which is block 1,
    // byte 8. Record 2500 of one word starts at byte 10000, the very end of the file, which is
    // still a position that can be reached.
    struct Case {
        Word words, recno;
        Position at;
    } cases[] = {
        {3, 0, {0, 0}},       {3, 341, {0, 4092}},  {3, 342, {1, 8}},     {1024, 1, {1, 0}},
        {1024, 2, {2, 0}},    {2048, 1, {2, 0}},    {1, 2500, {2, 1808}}, {1023, 2, {1, 4088}},
    };
    for (const Case& c : cases) {
        call(slot::setrecwords, s, c.words);
        EXPECT_EQ(call(slot::recordpoint, s, c.recno), TRUE) << c.recno;
        EXPECT_EQ(getpos(s), c.at) << c.words << " " << c.recno;
        EXPECT_EQ(call(slot::whichrecord, s), c.recno) << c.words << " " << c.recno;
    }
    // Within a record whichrecord answers the record that holds the byte: 4100 / 12.
    call(slot::setrecwords, s, 3);
    // Byte 4100 is in block 1, yet its record 341 covers bytes 4092 to 4103 and so begins in block
    // 0. The division has to use the offset in the whole file, not the one in the block.
    ASSERT_EQ(point(s, 1, 4), TRUE);
    EXPECT_EQ(call(slot::whichrecord, s), 341);
    call(slot::endstream, s);
}

TEST_F(Records, RecordpointRefusalsAndNegativeRecordNumbers)
{
    Word s = open_file(slot::openin, pattern(10000));
    call(slot::setrecwords, s, 3);
    // Starting away from the beginning makes the later check for position (0, 0) prove that the
    // stream really moved.
    ASSERT_EQ(point(s, 1, 100), TRUE);
    wt::CaptureStdout negative;
    wt::SysabortCodes codes;
    // A negative record number is reported with code 1000 but still succeeds, unlike the refusals
    // below, which answer FALSE.
    EXPECT_EQ(call(slot::recordpoint, s, -5), TRUE);
    EXPECT_EQ(negative.stop(), "DLIB: recordpoint recno=-5\r\n" + bad_sys);
    EXPECT_EQ(codes.take(), std::vector<Word>{1000});
    EXPECT_EQ(getpos(s), Position(0, 0)) << "record 0 instead";

    wt::CaptureStdout beyond;
    // Record 834 would start at 834 * 12 = 10008, block 2 byte 1816, which is 8 bytes past the end
    // at 1808. Taking the codes also clears them, so 999 stands alone here without the earlier
    // 1000.
    EXPECT_EQ(call(slot::recordpoint, s, 834), FALSE);
    EXPECT_EQ(beyond.stop(), beyond_end(2, 1816, 0, 4096, 2));
    EXPECT_EQ(codes.take(), std::vector<Word>{999});
    EXPECT_EQ(getpos(s), Position(0, 0));

    // 24576 * 715827883 bytes are 2^32 + 2 blocks: a block number that fits no word,
    // whose low 32 bits would be block 2 of this very file.
    call(slot::setrecwords, s, 6144);
    // This refusal raises no abort code, unlike the one for record 834.
    EXPECT_EQ(call(slot::recordpoint, s, 715827883), FALSE);
    EXPECT_EQ(codes.take(), std::vector<Word>{});
    EXPECT_EQ(getpos(s), Position(0, 0));
    call(slot::endstream, s);

    // The null device is opened for both directions, so its refusal shows that being a disc file
    // is what counts, not the direction. Stream 0 gets the same message and code as a real stream
    // of the wrong kind.
    Word nil = open(slot::openinout, "nil:");
    for (Word other : {rootnode()[scb::rootnode_console_out], nil, 0}) {
        wt::CaptureStdout out;
        EXPECT_EQ(call(slot::recordpoint, other, 1), FALSE);
        EXPECT_EQ(out.stop(), "FLIB recordpoint: only works on a disc file\r\n" + bad_sys);
        EXPECT_EQ(codes.take(), std::vector<Word>{999});
    }
    call(slot::endstream, nil);
}

TEST_F(Records, ReadRecordCrossesBlocksAndStopsAtTheEnd)
{
    const std::string file = pattern(10000);
    Word s = open_file(slot::openin, file);
    call(slot::setrecwords, s, 3);
    Word r = 0;
    // The order jumps back and forth between blocks, so a read cannot succeed merely by continuing
    // from the previous one. Record 341 takes 4 bytes from block 0 and 8 from block 1; record 832
    // ends at byte 9996 and is the last whole one.
    for (Word recno : {341, 0, 342, 832}) {
        EXPECT_EQ(read_record(s, recno, &r), file.substr(12 * recno, 12)) << recno;
        EXPECT_EQ(r, TRUE) << recno;
    }
    EXPECT_EQ(read_record(s, 833, &r), file.substr(9996) + "........") << "the file ends inside the record";
    EXPECT_EQ(r, FALSE);
    // This read leaves the stream in block 0 at the start of record 6. If the failed positioning
    // below were ignored, record 6 would arrive instead of the dots; the expected message also
    // depends on block 0 being current.
    read_record(s, 5, &r);
    wt::CaptureStdout out;
    EXPECT_EQ(read_record(s, 900, &r), std::string(12, '.')) << "record 6 is not read in its place";
    EXPECT_EQ(r, FALSE);
    EXPECT_EQ(out.stop(), beyond_end(2, 2608, 0, 4096, 2));
    call(slot::endstream, s);
}

// A file of exactly two blocks: its end is the start of an empty third block.
TEST_F(Records, FilesOfWholeBlocks)
{
    const std::string file = pattern(8192);
    Word s = open_file(slot::openinout, file);
    call(slot::setrecwords, s, 1024);
    Word r = 0;
    // Record 1 ends exactly where the file does and still counts as complete. Reading record 0
    // afterwards makes the stream return from the last block.
    EXPECT_EQ(read_record(s, 1, &r), file.substr(4096));
    EXPECT_EQ(r, TRUE);
    EXPECT_EQ(read_record(s, 0, &r), file.substr(0, 4096));
    EXPECT_EQ(r, TRUE);
    wt::CaptureStdout quiet;
    read_record(s, 2, &r);
    EXPECT_EQ(r, FALSE);
    EXPECT_EQ(quiet.stop(), "") << "the end of the file is a position, and no diagnostic";
    EXPECT_EQ(put_record(s, 2, pattern(4096, 3)), TRUE) << "written at the end of the file";
    call(slot::endstream, s);
    EXPECT_EQ(content("f"), file + pattern(4096, 3));
}

TEST_F(Records, PutRecordKeepsTheNeighbouringBytes)
{
    std::string file = pattern(10000);
    Word s = open_file(slot::openinout, file);
    call(slot::setrecwords, s, 3);
    // Record 341 straddles blocks 0 and 1, and record 833 has 4 bytes inside the file and 8 beyond
    // it. Record 0 comes last, so the stream must leave the enlarged last block without losing
    // what was put there.
    for (auto [recno, fill] : {std::pair<Word, char>{5, 'A'}, {341, 'B'}, {833, 'C'}, {0, 'D'}}) {
        EXPECT_EQ(put_record(s, recno, std::string(12, fill)), TRUE) << recno;
        // The string models the expected file. Only record 833 lengthens it, to 9996 + 12 = 10008
        // bytes; for the other records the maximum keeps the present size.
        file.resize(std::max<std::size_t>(file.size(), 12 * recno + 12));
        file.replace(12 * recno, 12, std::string(12, fill));
    }
    Word r = 0;
    EXPECT_EQ(read_record(s, 341, &r), std::string(12, 'B')) << "read back across the block boundary";
    EXPECT_EQ(read_record(s, 833, &r), std::string(12, 'C')) << "the file grew by the record";
    call(slot::endstream, s);
    EXPECT_EQ(content("f").size(), 10008u);
    EXPECT_EQ(content("f"), file);
}

// A record that point cannot reach is not written where the stream happens to be.
TEST_F(Records, PutRecordBeyondTheEndWritesNothing)
{
    const std::string file = pattern(100);
    Word s = open_file(slot::openinout, file);
    call(slot::setrecwords, s, 3);
    // Byte 50 is neither the start nor the end of the file, so a record written without
    // positioning would show up in the middle of the content compared below.
    ASSERT_EQ(point(s, 0, 50), TRUE);
    wt::CaptureStdout out;
    EXPECT_EQ(put_record(s, 20, "twelve bytes"), FALSE);
    EXPECT_EQ(out.stop(), beyond_end(0, 240, 0, 100, 0));
    // The record overlaps the last 4 bytes of the file and adds 8, giving 108 bytes. It also shows
    // that the stream is still usable after a refusal.
    EXPECT_EQ(put_record(s, 8, "twelve bytes"), TRUE) << "record 8 starts at the end, byte 96";
    call(slot::endstream, s);
    EXPECT_EQ(content("f"), file.substr(0, 96) + "twelve bytes");
}

// An output-only stream cannot be moved: it writes its records where it stands, which is
// right only for the next record in order.
TEST_F(Records, OutputOnlyStreamsWriteRecordsInOrder)
{
    Word s = open(slot::openout, "f");
    // Records of 3000 bytes do not line up with blocks: the second crosses byte 4096 and the third
    // crosses 8192.
    call(slot::setrecwords, s, 750);
    std::string written;
    for (Word recno : {0, 1, 2}) {
        wt::CaptureStdout out;
        EXPECT_EQ(put_record(s, recno, pattern(3000, recno)), TRUE) << recno;
        EXPECT_EQ(out.stop(), not_inout());
        written += pattern(3000, recno);
    }
    // After three records the stream stands at byte 9000, where record 3 would start. Record 1
    // lies behind it and record 5 ahead, so both are refused, with the same message that
    // accompanies the successful writes.
    for (Word recno : {1, 5}) {
        wt::CaptureStdout out;
        EXPECT_EQ(put_record(s, recno, pattern(3000, 9)), FALSE) << recno;
        EXPECT_EQ(out.stop(), not_inout());
    }
    call(slot::endstream, s);
    EXPECT_EQ(content("f"), written);
}

// The bytes could never reach a file opened for reading.
TEST_F(Records, InputOnlyStreamsTakeNoRecord)
{
    const std::string file = pattern(100);
    Word s = open_file(slot::openin, file);
    call(slot::setrecwords, s, 3);
    wt::CaptureStdout out;
    wt::SysabortCodes codes;
    EXPECT_EQ(put_record(s, 1, "twelve bytes"), FALSE);
    EXPECT_EQ(out.stop(), not_inout());
    EXPECT_EQ(codes.take(), std::vector<Word>{999});
    // Getting the whole file back shows that the refused record neither moved the stream nor
    // altered its buffer.
    EXPECT_EQ(read(s), file);
    call(slot::endstream, s);
    EXPECT_EQ(content("f"), file);
}

// With no record length there are no records to read or write; every record number leads
// to the start, so whichrecord answers 0 and never divides by zero.
TEST_F(Records, NoRecordLength)
{
    const std::string file = pattern(10000);
    Word s = open_file(slot::openinout, file);
    // The stream is moved off the start so that the answer 0 cannot come from its position.
    ASSERT_EQ(point(s, 1, 8), TRUE);
    EXPECT_EQ(call(slot::whichrecord, s), 0);
    // read.record positions first: a negative length gives point a negative offset.
    struct Case {
        Word words;
        std::string output;
    } cases[] = {{0, ""}, {-3, "DLIB: point offset out of range, blkno=0 pos=-12\r\n" + bad_sys}};
    for (const Case& c : cases) {
        call(slot::setrecwords, s, c.words);
        Word v = wt::vec(4);
        wt::CaptureStdout out;
        // With -3 words record 1 would lie at byte -12, and that one message has to come from this
        // call. put.record is made second and must refuse without adding output.
        EXPECT_EQ(call(slot::read_record, v, 1, s), FALSE) << c.words;
        EXPECT_EQ(call(slot::put_record, v, 1, s), FALSE) << c.words;
        EXPECT_EQ(out.stop(), c.output);
    }
    EXPECT_EQ(call(slot::whichrecord, 0), 0);
    EXPECT_EQ(call(slot::setrecwords, 0, 3), 0) << "no stream, nothing stored";
    call(slot::endstream, s);
    EXPECT_EQ(content("f"), file);
}

TEST_F(Records, SkipwordsMovesByWords)
{
    Word s = open_file(slot::openin, pattern(10000));
    // Offsets are in bytes: from (2, 0), -1025 words is 8192 - 4100 = 4092. Position (1, 4096)
    // names the same byte as (2, 0), and a move by 0 leaves it in that form. 1 << 30 words are
    // 2^32 bytes, which would wrap to 0 in 32 bits and look like a valid move. Going before the
    // start is refused silently, going past the end with point's message.
    struct Case {
        Position from;
        Word n;
        Word result;
        Position to;
        std::string output;
    } cases[] = {
        {{0, 0}, -1, FALSE, {0, 0}, ""},
        {{0, 8}, -1, TRUE, {0, 4}, ""},
        {{1, 0}, -1, TRUE, {0, 4092}, ""},
        {{0, 0}, 1024, TRUE, {1, 0}, ""},
        {{0, 4092}, 2, TRUE, {1, 4}, ""},
        {{2, 0}, -1025, TRUE, {0, 4092}, ""},
        {{1, 4096}, 0, TRUE, {1, 4096}, ""},
        {{0, 4096}, -1024, TRUE, {0, 0}, ""},
        {{0, 0}, 2500, TRUE, {2, 1808}, ""},
        {{0, 0}, 2501, FALSE, {0, 0}, beyond_end(2, 1812, 0, 4096, 2)},
        {{0, 0}, 1 << 30, FALSE, {0, 0}, beyond_end(1 << 20, 0, 0, 4096, 2)},
        {{2, 100}, INT_MIN, FALSE, {2, 100}, ""},
    };
    for (const Case& c : cases) {
        // Each case sets its own start, so a refused move can be checked as leaving the stream
        // exactly there.
        ASSERT_EQ(point(s, c.from.first, c.from.second), TRUE);
        wt::CaptureStdout out;
        EXPECT_EQ(call(slot::skipwords, s, c.n), c.result) << c.n;
        EXPECT_EQ(out.stop(), c.output) << c.n;
        EXPECT_EQ(getpos(s), c.to) << c.n;
    }
    call(slot::endstream, s);
}

TEST_F(Records, RewindfileGoesToTheStart)
{
    const std::string file = pattern(10000);
    Word s = open_file(slot::openin, file);
    // Reading to the end first puts the stream in the last block, so the byte read after rewinding
    // must come from block 0 again.
    read(s);
    EXPECT_EQ(call(slot::rewindfile, s), TRUE);
    EXPECT_EQ(getpos(s), Position(0, 0));
    EXPECT_EQ(read(s, 1), file.substr(0, 1));
    call(slot::endstream, s);

    Word out = open(slot::openout, "g");
    write(out, "abc");
    for (Word other : {out, rootnode()[scb::rootnode_console_in], Word{0}}) {
        EXPECT_EQ(call(slot::rewindfile, other), FALSE);
        EXPECT_EQ(call(slot::skipwords, other, 1), FALSE);
    }
    // The refused calls leave the output stream after its 3 bytes.
    EXPECT_EQ(getpos(out), Position(0, 3));
    call(slot::endstream, out);
}

TEST_F(Records, AppendstreamGoesToTheEndOfAnInoutFile)
{
    // A file of 4096 bytes ends at the start of an empty block 1, not at byte 4096 of block 0. An
    // empty file ends where it starts.
    struct Case {
        std::size_t size;
        Position end;
    } cases[] = {{10000, {2, 1808}}, {4096, {1, 0}}, {0, {0, 0}}};
    for (const Case& c : cases) {
        const std::string file = pattern(c.size);
        Word s = open_file(slot::openinout, file);
        wt::CaptureStdout out;
        EXPECT_EQ(call(slot::appendstream, s), TRUE) << c.size;
        EXPECT_EQ(out.stop(), append_trace());
        EXPECT_EQ(getpos(s), c.end) << c.size;
        write(s, "xyz");
        call(slot::endstream, s);
        EXPECT_EQ(content("f"), file + "xyz") << c.size;
    }
}

// Bytes written into the last block since opening are part of the file already.
TEST_F(Records, AppendstreamCountsBytesStillInTheBuffer)
{
    // The ten bytes have not been flushed when the stream is rewound, so an end worked out from
    // the file on disc alone would be too early and 'Z' would overwrite earlier data.
    Word s = open(slot::openinout, "f");
    write(s, "0123456789");
    ASSERT_EQ(call(slot::rewindfile, s), TRUE);
    wt::CaptureStdout out;
    EXPECT_EQ(call(slot::appendstream, s), TRUE);
    out.stop();
    EXPECT_EQ(getpos(s), Position(0, 10));
    write(s, "Z");
    call(slot::endstream, s);
    EXPECT_EQ(content("f"), "0123456789Z");
}

// Once a full buffer has been written back, the stream stands in a new last block that
// holds nothing: no position inside it exists, and appending and records start at the
// end of the full block.
TEST_F(Records, AFlushedFullBlockLeavesAnEmptyLastBlock)
{
    struct Case {
        const char* name;
        std::string expected;  // the file after the steps and one more 'B'
        // The steps return void so that they may use fatal assertions. A failing one leaves only
        // the steps: the loop still writes its 'B', closes the stream and compares the file.
        void (*steps)(Word s);
    } cases[] = {
        {"point", "B" + std::string(4095, 'A'),
         [](Word s) {
             // Going back to block 0 first makes the refusal start from another block than the
             // empty one. The stream then stays at byte 0, which is why 'B' replaces the first
             // 'A'.
             ASSERT_EQ(point(s, 0, 0), TRUE);
             wt::CaptureStdout out;
             Word moved = point(s, 1, 50);
             std::string said = out.stop();
             EXPECT_EQ(moved, FALSE);
             EXPECT_EQ(said, beyond_end(1, 50, 0, 4096, 1));
         }},
        {"appendstream", std::string(4096, 'A') + "B",
         [](Word s) {
             wt::CaptureStdout out;
             Word moved = call(slot::appendstream, s);
             out.stop();
             EXPECT_EQ(moved, TRUE);
             EXPECT_EQ(getpos(s), Position(1, 0));
         }},
        {"put.record", std::string(4096, 'A') + "B",
         [](Word s) {
             // One-word records put record 1025 at byte 4100, while the file ends at 4096, where
             // record 1024 would start.
             call(slot::setrecwords, s, 1);
             wt::CaptureStdout out;
             Word taken = put_record(s, 1025, "rec!");
             out.stop();
             EXPECT_EQ(taken, FALSE) << "record 1025 starts 4 bytes beyond the end";
             EXPECT_EQ(getpos(s), Position(1, 0));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Word s = open(slot::openinout, "f");
        write(s, std::string(4096, 'A'));
        EXPECT_EQ(call(slot::flushstream, s), TRUE);
        c.steps(s);
        // The extra byte shows in the file itself where the stream stood, independently of what
        // getpos reports.
        write(s, "B");
        call(slot::endstream, s);
        EXPECT_EQ(content("f"), c.expected);
    }
}

TEST_F(Records, AppendstreamRefusesStreamsThatAreNotInout)
{
    Word in = open_file(slot::openin, pattern(100));
    Word out = open(slot::openout, "g");
    for (Word s : {in, out, rootnode()[scb::rootnode_console_out], Word{0}}) {
        wt::CaptureStdout captured;
        wt::SysabortCodes codes;
        EXPECT_EQ(call(slot::appendstream, s), FALSE);
        // The output is the same as for a successful append, so a refusal is recognised by the
        // answer FALSE and not by the text.
        EXPECT_EQ(captured.stop(), append_trace()) << "the trace comes on every call";
        EXPECT_EQ(codes.take(), std::vector<Word>{999});
    }
    EXPECT_EQ(getpos(in), Position(0, 0));
    call(slot::endstream, in);
    call(slot::endstream, out);
}

TEST_F(Records, ClearrecordsZeroesFromTheStart)
{
    // The cleared length is words * n * 4 bytes: 24 within 100, 4800 across a block boundary, and
    // 20 in a file of 10, which grows. A zero length or count clears nothing but still answers
    // TRUE and rewinds the stream.
    struct Case {
        std::size_t size;
        Word words, n;
    } cases[] = {{100, 2, 3}, {10000, 3, 400}, {10, 1, 5}, {100, 0, 3}, {100, 2, 0}};
    for (const Case& c : cases) {
        std::string file = pattern(c.size);
        Word s = open_file(slot::openinout, file);
        call(slot::setrecwords, s, c.words);
        // Byte 7 is inside the area to be cleared, so zeros written from the current position
        // would leave the first bytes standing.
        ASSERT_EQ(point(s, 0, 7), TRUE);
        Word console = rootnode()[scb::rootnode_console_out];
        // A known stream is selected beforehand, because clearrecords changes the current output
        // while it works and has to put it back.
        call(slot::useoutput, console);
        EXPECT_EQ(call(slot::clearrecords, s, c.n), TRUE) << c.size;
        EXPECT_EQ(getpos(s), Position(0, 0));
        EXPECT_EQ(G(slot::curout), console) << "the previous output is selected again";
        call(slot::endstream, s);
        std::size_t zeros = 4 * static_cast<std::size_t>(c.words * c.n);
        file.resize(std::max(file.size(), zeros));
        file.replace(0, zeros, std::string(zeros, '\0'));
        EXPECT_EQ(content("f"), file) << c.size;
    }
}

TEST_F(Records, ClearrecordsWithoutAWorkVector)
{
    const std::string file = pattern(100);
    Word s = open_file(slot::openinout, file);
    call(slot::setrecwords, s, 2);
    ASSERT_EQ(point(s, 0, 7), TRUE);
    // No heap is left for the zeros clearrecords writes from. The limit is lifted again straight
    // after the call, before anything else in the test can need memory.
    limit_heap(0);
    EXPECT_EQ(call(slot::clearrecords, s, 3), FALSE);
    restore_heap_limit();
    // Clearing rewinds before it asks for memory, so a failure still moves the stream from byte 7
    // to 0, though the file keeps its content.
    EXPECT_EQ(getpos(s), Position(0, 0)) << "the stream stays at its start";
    call(slot::endstream, s);
    EXPECT_EQ(content("f"), file);
}

// Zeros go from the start of a file or nowhere: an output-only stream that has moved on
// cannot go back, and a stream that cannot be written is not.
TEST_F(Records, ClearrecordsNeedsAWritableStreamAtItsStart)
{
    // A new output stream already stands at its start and needs no rewinding, so two records of 8
    // bytes are written as 16 zeros.
    Word fresh = open(slot::openout, "f");
    call(slot::setrecwords, fresh, 2);
    EXPECT_EQ(call(slot::clearrecords, fresh, 2), TRUE);
    call(slot::endstream, fresh);
    EXPECT_EQ(content("f"), std::string(16, '\0'));

    Word used = open(slot::openout, "g");
    call(slot::setrecwords, used, 2);
    write(used, "abc");
    Word in = open_file(slot::openin, pattern(100), "h");
    call(slot::setrecwords, in, 2);
    // Each stream fails for a different reason: one stands at byte 3 and cannot go back, one is
    // open for reading only, and the console is not a disc file.
    for (Word s : {used, in, rootnode()[scb::rootnode_console_out]}) EXPECT_EQ(call(slot::clearrecords, s, 2), FALSE);
    call(slot::endstream, used);
    call(slot::endstream, in);
    EXPECT_EQ(content("g"), "abc");
    EXPECT_EQ(content("h"), pattern(100));
}

}  // namespace
