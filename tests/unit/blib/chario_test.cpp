// SPDX-License-Identifier: MIT
// The character layer: reading and writing bytes and words on the selected streams.
#include <unistd.h>

#include <cstdio>

#include "host/word_heap.h"
#include "stream_fixtures.h"

namespace {

using fixtures::bad_sys;
using fixtures::device;
using wt::call;

// Drives the character and word routines over stream control blocks whose read and write
// procedures belong to a test device, then over real disc, NIL and console streams. Input is
// handed to the device as chunks, one per buffer refill, and output is checked twice: as the list
// of flushed strings and as the bytes still in the buffer. The routines work on the streams held
// in the curin and curout globals, so a test selects a stream before it calls them. Some tests
// swap the wrch or flushstream global to see which inner calls go through it, and must put the old
// value back.
class Chario : public fixtures::StreamTest {};

std::vector<Word> read_all(int reader, int limit = 16)
{
    std::vector<Word> got;
    // The value that ends the loop is kept in the result. The limit stops a reader that fails to
    // reach -1, so such a fault shows as a wrong list and not as a hang.
    for (Word c = 0; c != -1 && limit-- > 0;) got.push_back(c = call(reader));
    return got;
}

TEST_F(Chario, GetchSkipsCarriageReturnsAndGetbinchDoesNot)
{
    struct Case {
        int reader;
        std::vector<Word> bytes;
    } cases[] = {
        {slot::getch, {97, 10, 98, 255, -1}},
        {slot::getbinch, {97, 13, 10, 98, 255, -1}},
    };
    for (const Case& c : cases) {
        // The return and the newline fall in different chunks, so skipping has to work across a
        // refill. Byte 255 must come back as 255, distinct from the end value -1.
        input({"a\r", "\nb\xff"});
        EXPECT_EQ(read_all(c.reader), c.bytes) << c.reader;
        EXPECT_EQ(call(c.reader), -1) << "end of stream stays";
    }
}

TEST_F(Chario, EndOfStreamGivesTheReasonTheReadProcedureLeft)
{
    input({"", "x"});  // an empty refill is not the end
    device().end_reason = -7;
    EXPECT_EQ(call(slot::getch), 'x');
    EXPECT_EQ(call(slot::getch), -7);
    device().end_reason = 5;  // not negative: the ordinary end value
    EXPECT_EQ(call(slot::getbinch), -1);
}

TEST_F(Chario, StreamWithoutReadProcedureOrWithNegativeEndIsAtItsEnd)
{
    Word s = input({"never read"});
    word::at(s)[scb::readfn] = 0;
    EXPECT_EQ(call(slot::getch), -1);
    word::at(s)[scb::readfn] = word::procedure_value(fixtures::feed);
    word::at(s)[scb::end] = -1;
    EXPECT_EQ(call(slot::getch), -1);
    // The chunk is still queued, which shows that a negative end stops getch before it calls the
    // read procedure.
    EXPECT_EQ(device().chunks.size(), 1u);
}

TEST_F(Chario, UngetchStepsBackWithinTheCurrentBufferOnly)
{
    input({"ab", "c\rd"});
    EXPECT_EQ(call(slot::ungetch), FALSE) << "nothing read yet";
    EXPECT_EQ(call(slot::getch), 'a');
    EXPECT_EQ(call(slot::ungetch), TRUE);
    EXPECT_EQ(call(slot::getch), 'a');
    EXPECT_EQ(call(slot::getch), 'b');
    EXPECT_EQ(call(slot::ungetch), TRUE);
    EXPECT_EQ(call(slot::ungetch), TRUE);
    EXPECT_EQ(call(slot::getch), 'a');
    EXPECT_EQ(call(slot::getch), 'b');
    EXPECT_EQ(call(slot::getch), 'c');  // refilled
    EXPECT_EQ(call(slot::getch), 'd');
    EXPECT_EQ(call(slot::ungetch), TRUE);
    // After 'd' the position is 3 in "c\rd". Two steps back make it 1, on the return and not on
    // 'c'.
    EXPECT_EQ(call(slot::ungetch), TRUE);  // back over the skipped return
    EXPECT_EQ(call(slot::getch), 'd') << "the return is skipped again";
    // Reading 'd' again put the position back at 3, so three steps reach the start of the buffer
    // and the fourth has nowhere to go.
    for (int i = 0; i < 3; ++i) call(slot::ungetch);
    EXPECT_EQ(call(slot::ungetch), FALSE) << "the first buffer is gone";
}

TEST_F(Chario, ReadingWithNoInputStreamIsReportedAndTouchesNothing)
{
    G(slot::curin) = 0;
    wt::CaptureStdout out;
    wt::SysabortCodes codes;
    EXPECT_EQ(call(slot::getch), -1);
    EXPECT_EQ(call(slot::getbinch), -1);
    EXPECT_EQ(call(slot::ungetch), FALSE);
    EXPECT_EQ(out.stop(), bad_sys + bad_sys + bad_sys);
    EXPECT_EQ(codes.take(), (std::vector<Word>{186, 186, 186}));
    // Called after both captures have been read, so just the answer is checked here.
    EXPECT_EQ(call(slot::getwords, wt::vec(1), 2), 0);
}

TEST_F(Chario, GetwordsCountsWholeWordsAndKeepsThePartialOne)
{
    Word v = wt::vec(3);
    input({"abc", "def"});
    EXPECT_EQ(call(slot::getwords, v, 0), 0);
    // Six bytes make one whole word and half of another. The answer counts the whole one, while
    // 'e' and 'f' are still stored in the second.
    EXPECT_EQ(call(slot::getwords, v, 2), 1);
    // The explicit length 7 takes in the zero byte after the text, where a plain string literal
    // would stop.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(word::at(v)), 7), std::string("abcdef\0", 7));

    input({"\r\n12", "34567890x"});
    EXPECT_EQ(call(slot::getwords, v, 3), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(word::at(v)), 12), "\r\n1234567890") << "nothing skipped";
    EXPECT_EQ(call(slot::getch), 'x');
}

TEST_F(Chario, WrchBuffersUntilTheBufferIsFull)
{
    Word s = output(scb::typedisc, 4);
    for (char c : std::string("ab\ncd")) EXPECT_EQ(call(slot::wrch, c), TRUE);
    // The newline does not flush a disc stream. The four bytes go out when 'd' arrives and finds
    // the buffer full.
    EXPECT_EQ(device().flushes, std::vector<std::string>{"ab\nc"});
    EXPECT_EQ(buffered(s), "d");
    EXPECT_EQ(word::at(s)[scb::written], TRUE);
    EXPECT_EQ(call(slot::wrch, 'e' + 0x100), TRUE) << "only the low 8 bits";
    EXPECT_EQ(buffered(s), "de");
}

TEST_F(Chario, WrchRaisesEndOnlyPastIt)
{
    Word s = output(scb::typedisc);
    Word* w = word::at(s);
    w[scb::end] = 3;
    std::memcpy(word::at(w[scb::buf]), "xyz", 3);
    call(slot::wrch, 'A');
    // Writing at position 0 overwrites 'x' and leaves end at 3, so the old "yz" still counts as
    // buffered.
    EXPECT_EQ(buffered(s), "Ayz");
    w[scb::pos] = 3;
    call(slot::wrch, 'B');
    // Writing at position 3, which equals end, extends the contents to four bytes.
    EXPECT_EQ(buffered(s), "AyzB");
}

TEST_F(Chario, ConsoleLinesEndAtNewlineAndFormFeed)
{
    Word s = output(scb::typecon);
    for (char c : std::string("a\nb\fc\a\t")) call(slot::wrch, c);
    // A newline gets a carriage return before the flush, a form feed is flushed without one.
    EXPECT_EQ(device().flushes, (std::vector<std::string>{"a\n\r", "b\f"}));
    EXPECT_EQ(buffered(s), "c\a\t") << "other control characters stay buffered";
    call(slot::putbinch, '\n');
    EXPECT_EQ(device().flushes.size(), 2u) << "putbinch has no newline handling";
}

// The carriage return after a newline takes the room the newline left, or, with none left,
// waits for the buffer to be emptied and goes out with the next flush.
TEST_F(Chario, ConsoleCarriageReturnFillsTheLastRoomOrEmptiesTheBuffer)
{
    struct Case {
        std::string text;
        std::vector<std::string> flushes;
        std::string left;
    };
    // The buffer holds four bytes. For "abcd\n" the newline finds it full, so "abcd" goes out
    // first and the newline and its return then fit together. For "abc\n" the newline takes the
    // last byte, so the return has to follow in a flush of its own.
    for (const Case& c : std::vector<Case>{
             {"ab\n", {"ab\n\r"}, ""},
             {"abc\n", {"abc\n", "\r"}, ""},
             {"abcd\n", {"abcd", "\n\r"}, ""},
             {"abc\nd\n", {"abc\n", "\r", "d\n\r"}, ""},
         }) {
        SCOPED_TRACE(c.text);
        // The device outlives each case, so flushes recorded by the previous one must be dropped.
        device().flushes.clear();
        Word s = output(scb::typecon, 4);
        for (char ch : c.text) EXPECT_EQ(call(slot::wrch, ch), TRUE);
        EXPECT_EQ(device().flushes, c.flushes);
        EXPECT_EQ(buffered(s), c.left);
        EXPECT_EQ(word::at(s)[scb::written], TRUE);
    }
}

TEST_F(Chario, ConsoleCarriageReturnAndFlushGoThroughTheirGlobals)
{
    // The replacement procedures are lambdas turned into plain function pointers by the unary
    // plus, which rules out captures. Static variables can be used without one, but keep their
    // values between runs and so are reset below.
    static std::string via_wrch;
    static int flushes;
    via_wrch.clear();
    flushes = 0;
    Word wrch = G(slot::wrch), flushstream = G(slot::flushstream);
    G(slot::wrch) = word::procedure_value(+[](Word* P, Word ch, Word) -> Word {
        Frame<4> F(P);
        via_wrch += static_cast<char>(ch);
        return TRUE;
    });
    G(slot::flushstream) = word::procedure_value(+[](Word* P, Word, Word) -> Word {
        Frame<4> F(P);
        ++flushes;
        return TRUE;
    });
    Word s = output(scb::typecon);
    // The library's wrch is called through its saved value, because the global now holds the
    // replacement.
    Word r = wt::call_value(wrch, '\n');
    G(slot::wrch) = wrch;
    G(slot::flushstream) = flushstream;
    EXPECT_EQ(r, TRUE);
    EXPECT_EQ(via_wrch, "\r");
    EXPECT_EQ(flushes, 1);
    // The replacements neither stored the return nor emptied the buffer, so just the newline is
    // left.
    EXPECT_EQ(buffered(s), "\n");
}

TEST_F(Chario, EscapeIsReportedThenWrittenButPutbinchIsSilent)
{
    Word s = output(scb::typedisc);
    wt::CaptureStdout out;
    wt::SysabortCodes codes;
    EXPECT_EQ(call(slot::wrch, 27), TRUE);
    EXPECT_EQ(out.stop(), "BLIB: wrch(ESC) called\r\n" + bad_sys);
    EXPECT_EQ(codes.take(), std::vector<Word>{999});
    wt::CaptureStdout quiet;
    EXPECT_EQ(call(slot::putbinch, 27), TRUE);
    EXPECT_EQ(quiet.stop(), "");
    // Both escapes reach the buffer: the report from wrch does not replace the write.
    EXPECT_EQ(buffered(s), "\x1b\x1b");
}

TEST_F(Chario, RefusingStreamsDropTheBytes)
{
    Word s = output(scb::typenil, 0);
    word::at(s)[scb::wrfn] = word::procedure_value(fixtures::refuse);
    Word v = wt::vec(1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(call(slot::wrch, 'x'), FALSE);
    EXPECT_EQ(call(slot::putwords, v, 2), FALSE);

    Word full = output(scb::typedisc, 2);
    word::at(full)[scb::wrfn] = word::procedure_value(fixtures::refuse);
    EXPECT_EQ(call(slot::wrch, 'a'), TRUE);
    EXPECT_EQ(call(slot::wrch, 'b'), TRUE);
    EXPECT_EQ(call(slot::wrch, 'c'), FALSE);
    // Only 'c' is lost. A refused flush leaves the bytes accepted earlier in place.
    EXPECT_EQ(buffered(full), "ab");
}

// A write procedure that answers TRUE without making room must not push bytes past the
// buffer, nor keep putwords going round; without a buffer, TRUE means the bytes are taken.
TEST_F(Chario, WriteProcedureThatMakesNoRoomStopsTheWriters)
{
    Word s = output(scb::typedisc, 2);
    word::at(s)[scb::wrfn] = word::procedure_value(+[](Word* P, Word, Word) -> Word {
        Frame<4> F(P);
        return TRUE;
    });
    call(slot::wrch, 'a');
    call(slot::wrch, 'b');
    EXPECT_EQ(call(slot::wrch, 'c'), FALSE);
    EXPECT_EQ(call(slot::putwords, wt::str("abcdefg"), 1), FALSE);
    // The position stays at the buffer size, so neither writer stored a byte past it.
    EXPECT_EQ(word::at(s)[scb::pos], 2);

    Word takes_all = word::at(s)[scb::wrfn];
    G(slot::curout) = s = make_scb(scb::idout, scb::typenil, 0);
    word::at(s)[scb::wrfn] = takes_all;
    EXPECT_EQ(call(slot::wrch, 'x'), TRUE) << "a stream without a buffer that takes bytes";
    EXPECT_EQ(call(slot::putwords, wt::str("abcdefg"), 2), TRUE);
}

TEST_F(Chario, WritingWithNoOutputStreamAnswersFalse)
{
    G(slot::curout) = 0;
    wt::CaptureStdout out;
    EXPECT_EQ(call(slot::wrch, 'x'), FALSE);
    EXPECT_EQ(call(slot::putbinch, 'x'), FALSE);
    EXPECT_EQ(call(slot::putwords, wt::vec(1), 1), FALSE);
    EXPECT_EQ(call(slot::flushstream, 0), FALSE);
    // Unlike reading without an input stream, writing without an output stream prints no report.
    EXPECT_EQ(out.stop(), "");
}

TEST_F(Chario, FlushstreamCallsTheWriteProcedureIfItCan)
{
    Word s = output(scb::typedisc);
    call(slot::wrch, 'q');
    EXPECT_EQ(call(slot::flushstream, s), TRUE);
    EXPECT_EQ(device().flushes, std::vector<std::string>{"q"});

    word::at(s)[scb::end] = -1;
    EXPECT_EQ(call(slot::flushstream, s), FALSE);
    // The count is still 1: a negative end makes flushstream answer FALSE without calling the
    // write procedure.
    EXPECT_EQ(device().flushes.size(), 1u);

    Word in = input({});
    wt::CaptureStdout out;
    EXPECT_EQ(call(slot::flushstream, in), FALSE);
    EXPECT_EQ(out.stop(), bad_sys) << "an input stream has no write procedure";
}

TEST_F(Chario, PutwordsFillsFlushesAndGoesOn)
{
    Word s = output(scb::typecon, 8);
    Word v = wt::str("abcdefghij\n");  // 12 bytes with the length byte
    EXPECT_EQ(call(slot::putwords, v, 0), FALSE);
    EXPECT_EQ(call(slot::putwords, v, -1), FALSE);
    // A count of zero or less must leave the stream unmarked as well as answer FALSE.
    EXPECT_EQ(word::at(s)[scb::written], FALSE);
    EXPECT_EQ(call(slot::putwords, v, 3), TRUE);
    // The first flush takes 8 of the 12 bytes, the length byte 11 and seven letters. The literal
    // is split because a hex escape would otherwise swallow the letters a to f as digits.
    EXPECT_EQ(device().flushes, std::vector<std::string>{"\x0b" "abcdefg"});
    EXPECT_EQ(buffered(s), "hij\n") << "no newline handling on the console";
    EXPECT_EQ(word::at(s)[scb::written], TRUE);
}

TEST_F(Chario, ConputchWritesStraightToTheConsole)
{
    Word s = output(scb::typedisc);
    wt::CaptureStdout out;
    EXPECT_EQ(call(slot::conputch, 'x'), 0);
    call(slot::conputch, '\n');
    EXPECT_EQ(out.stop(), "x\r\n");
    // The selected output stream is bypassed, so its buffer stays empty.
    EXPECT_EQ(buffered(s), "");
}

TEST_F(Chario, NoInterruptIsPending) { EXPECT_EQ(call(slot::intpending), FALSE); }

// With only one of the two globals replaced, the other keeps the library's work.
TEST_F(Chario, ConsoleLineEndsThroughWhicheverGlobalIsReplaced)
{
    static std::string via_wrch;
    static int flushes;
    Word wrch = G(slot::wrch), flushstream = G(slot::flushstream);
    Word replaced_wrch = word::procedure_value(+[](Word* P, Word ch, Word) -> Word {
        Frame<4> F(P);
        via_wrch += static_cast<char>(ch);
        return TRUE;
    });
    Word replaced_flushstream = word::procedure_value(+[](Word* P, Word, Word) -> Word {
        Frame<4> F(P);
        ++flushes;
        return TRUE;
    });
    for (bool replace_wrch : {false, true}) {
        SCOPED_TRACE(replace_wrch ? "wrch replaced" : "flushstream replaced");
        via_wrch.clear();
        flushes = 0;
        device().flushes.clear();
        Word s = output(scb::typecon);
        G(replace_wrch ? slot::wrch : slot::flushstream) = replace_wrch ? replaced_wrch : replaced_flushstream;
        Word r = wt::call_value(wrch, 'a');
        Word r2 = wt::call_value(wrch, '\n');
        // Both globals are restored on every pass, since the next one replaces the other and
        // expects this one to be the library's.
        G(slot::wrch) = wrch;
        G(slot::flushstream) = flushstream;
        EXPECT_EQ(r, TRUE);
        EXPECT_EQ(r2, TRUE);
        EXPECT_EQ(via_wrch, replace_wrch ? "\r" : "");
        EXPECT_EQ(flushes, replace_wrch ? 0 : 1);
        EXPECT_EQ(device().flushes, replace_wrch ? std::vector<std::string>{"a\n"} : std::vector<std::string>{});
        // With flushstream replaced, the library's wrch still stores the return, but nothing
        // empties the buffer. With wrch replaced, the return goes to the replacement and the real
        // flush sends "a\n".
        EXPECT_EQ(buffered(s), replace_wrch ? "" : "a\n\r");
    }
}

// The character layer on the library's own disc and NIL streams.
class DeviceStreams : public fixtures::StreamTest {
protected:
    void TearDown() override
    {
        // Done here and not in the test body, so that the file is also removed when an ASSERT
        // leaves the test early.
        std::remove(path_.c_str());
        StreamTest::TearDown();
    }
    Word file_name() { return wt::str(path_); }

private:
    // The process id keeps test processes that run at the same time from sharing a file.
    std::string path_ = "/tmp/blib-chario-" + std::to_string(getpid());
};

TEST_F(DeviceStreams, DiscFileRoundTrip)
{
    Word name = file_name();
    // Taken once the name exists, so that whatever the name occupies is part of both counts.
    std::int64_t before = word_heap::words_in_use();
    Word out = call(slot::openout, name);
    ASSERT_NE(out, 0);
    call(slot::useoutput, out);
    for (char c : std::string("a\r\nb\xff")) EXPECT_EQ(call(slot::wrch, c), TRUE);
    // All five bytes are still in the buffer here, so the reads below depend on endstream writing
    // them out.
    EXPECT_EQ(word::at(out)[scb::pos], 5) << "a newline empties nothing on a disc stream";
    call(slot::endstream, out);

    for (int reader : {slot::getch, slot::getbinch}) {
        Word in = call(slot::openin, name);
        ASSERT_NE(in, 0);
        call(slot::useinput, in);
        EXPECT_EQ(call(slot::ungetch), FALSE) << "nothing read since the buffer was filled";
        std::vector<Word> want = reader == slot::getch ? std::vector<Word>{97, 10, 98, 255, -1}
                                                       : std::vector<Word>{97, 13, 10, 98, 255, -1};
        EXPECT_EQ(read_all(reader), want);
        call(slot::endstream, in);
    }
    // Back to the starting count, so ending the three streams released every heap word that
    // opening them took.
    EXPECT_EQ(word_heap::words_in_use(), before);
}

TEST_F(DeviceStreams, NilTakesNothingAndGivesNothing)
{
    // The device name is accepted in either case, with or without the colon.
    Word out = call(slot::openout, wt::str("nil:"));
    Word in = call(slot::openin, wt::str("NIL"));
    call(slot::useoutput, out);
    call(slot::useinput, in);
    EXPECT_EQ(call(slot::wrch, 'x'), FALSE);
    EXPECT_EQ(call(slot::wrch, 'y'), FALSE);
    EXPECT_EQ(call(slot::putwords, wt::vec(1), 1), FALSE);
    EXPECT_EQ(call(slot::getch), -1);
    EXPECT_EQ(call(slot::getwords, wt::vec(1), 1), 0);
    call(slot::endstream, out);
    call(slot::endstream, in);
}

// The console streams that the start-up selected, as a program sees them.
class Console : public wt::WordTest {};

TEST_F(Console, NewlineComesOutAsCarriageReturnLineFeedCarriageReturn)
{
    wt::CaptureStdout out;
    for (char c : std::string("a\n")) call(slot::wrch, c);
    // wrch adds a return after the newline, and the console itself turns the newline into return
    // and line feed, hence "\r\n" followed by "\r".
    EXPECT_EQ(out.stop(), "a\r\n\r");
}

TEST_F(Console, DiagnosticOvertakesAnUnfinishedLine)
{
    wt::CaptureStdout out;
    call(slot::wrch, 'a');
    call(slot::wrch, 'b');
    call(slot::conwritefmt, "D\n"_ps);
    call(slot::wrch, '\n');
    // 'a' and 'b' wait in the stream's buffer until the newline, while conwritefmt writes to the
    // console at once, so "D" comes out first.
    EXPECT_EQ(out.stop(), "D\r\nab\r\n\r");
}

}  // namespace
