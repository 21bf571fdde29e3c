// SPDX-License-Identifier: MIT
// The byte cursors against loops of put and get: the same bytes to the device, the same
// buffers emptied at the same points, the same control block left behind, the same calls
// of a replaced procedure.
#include <algorithm>

#include "stream_fixtures.h"
#include "word/byte_cursor.h"

namespace {

using fixtures::calls;
using fixtures::device;
using fixtures::record_call;
using wt::call;

// Feeds the same bytes through a cursor and through the plain put and get calls, and compares
// results, buffers and control block fields. In the paired runs index 0 holds the cursor's outcome
// and index 1 the plain call's. Other tests replace a procedure or move the position while a
// cursor is alive, using sync where the stream changes hands. A cursor's scope ends, or sync is
// called, before the control block is read, since the fields are written back then. This pointer
// leads the captureless sysabort replacement to the running test's reported_.
std::vector<Word>* reports;

class ByteCursor : public fixtures::StreamTest {
protected:
    void SetUp() override
    {
        StreamTest::SetUp();
        // The order matters: TearDown restores by the same list, and tests use saved_[0] as the
        // library's wrch and saved_[1] as its getch.
        for (int n : {slot::wrch, slot::getch, slot::getbinch, slot::sysabort}) saved_.push_back(G(n));
        calls().clear();
        reported_.clear();
        reports = &reported_;
        // Returns instead of stopping, so a run goes on after a report and its codes can be
        // compared.
        G(slot::sysabort) = word::procedure_value(+[](Word* P, Word code, Word) -> Word {
            Frame<4> F(P);
            reports->push_back(code);
            return 0;
        });
    }
    void TearDown() override
    {
        int i = 0;
        for (int n : {slot::wrch, slot::getch, slot::getbinch, slot::sysabort}) G(n) = saved_[i++];
        StreamTest::TearDown();
    }
    std::vector<Word> saved_, reported_;
};

// Bytes 'a'.. cycling, with the given bytes placed at the given offsets.
std::string text(std::size_t n, std::vector<std::pair<std::size_t, char>> special = {})
{
    std::string t;
    for (std::size_t i = 0; i < n; ++i) t += static_cast<char>('a' + i % 26);
    // Overwrites in place, so the length stays n; offsets must be below n because the index is not
    // checked.
    for (auto [at, c] : special) t[at] = c;
    return t;
}

// What one run leaves behind: the emptied buffers, the bytes still buffered, the block's fields,
// the return values and the sysabort codes. The defaulted comparison covers any field added later.
struct Outcome {
    std::vector<std::string> flushes;
    std::string left;
    Word pos, end, written;
    std::vector<Word> results, reported;
    bool operator==(const Outcome&) const = default;
};

TEST_F(ByteCursor, WriterLeavesWhatPutWould)
{
    struct Case {
        const char* name;
        Word type, limit;
        bool no_write_procedure;
        std::string bytes;
        // A full buffer is emptied by the byte after it, not by the one that fills it: 4096 bytes
        // give 0 and 4097 give 1. With a limit of 16, 40 bytes give 2 and leave 8 behind.
        std::size_t flushes;  // buffers emptied, so the table shows the boundaries are crossed
    } cases[] = {
        {"4095 bytes", scb::typedisc, scb::block_bytes, false, text(4095), 0},
        {"4096 bytes", scb::typedisc, scb::block_bytes, false, text(4096), 0},
        {"4097 bytes", scb::typedisc, scb::block_bytes, false, text(4097), 1},
        {"several blocks", scb::typedisc, scb::block_bytes, false, text(3 * 4096 + 5), 3},
        {"escapes, one at a boundary", scb::typedisc, 16, false, text(40, {{3, 27}, {16, 27}, {17, 27}}), 2},
        {"control bytes on disc", scb::typedisc, 8, false, text(20, {{0, '\n'}, {7, 1}, {8, '\r'}}), 2},
        {"console line ends", scb::typecon, 8, false, text(30, {{2, '\n'}, {7, '\n'}, {8, 5}, {20, 27}}), 4},
        {"no write procedure", scb::typedisc, scb::block_bytes, true, text(5), 0},
    };
    for (const Case& c : cases) {
        Outcome out[2];
        for (int by_put = 0; by_put < 2; ++by_put) {
            device() = {};
            reported_.clear();
            Word s = output(c.type, c.limit);
            Word* w = word::at(s);
            if (c.no_write_procedure) w[scb::wrfn] = 0;
            Frame<8> F(wt::frame());
            std::vector<Word> results;
            // Keeps diagnostics out of the test output; the text is dropped, and reports are
            // compared by code instead.
            wt::CaptureStdout diagnostic;
            if (by_put) {
                for (char ch : c.bytes) results.push_back(word::put(F, static_cast<unsigned char>(ch)));
            } else {
                word::ByteWriter cursor(F);
                for (char ch : c.bytes) results.push_back(cursor.put(static_cast<unsigned char>(ch)));
            }
            diagnostic.stop();
            // The cursor is already out of scope here, so pos, end and written hold its final
            // state.
            out[by_put] = {device().flushes, buffered(s), w[scb::pos], w[scb::end], w[scb::written], results,
                           reported_};
        }
        EXPECT_TRUE(out[0] == out[1]) << c.name;
        // In the console case the newlines at 2 and 7 each empty the buffer after an added
        // carriage return. Bytes 8 to 15 then fill it and byte 16 empties it, and byte 24 does the
        // same for 16 to 23, which makes 4.
        EXPECT_EQ(out[0].flushes.size(), c.flushes) << c.name;
        std::string all;
        for (const std::string& f : out[0].flushes) all += f;
        all += out[0].left;
        // The console adds carriage returns and a stream without a write procedure takes nothing,
        // so their output differs from the input bytes.
        if (!c.no_write_procedure && c.type != scb::typecon) {
            EXPECT_EQ(all, c.bytes) << c.name;
        }
    }
}

TEST_F(ByteCursor, WriterHandsEveryByteToAReplacedWrch)
{
    Word s = output(scb::typedisc, 4);
    Frame<8> F(wt::frame());
    G(slot::wrch) = word::procedure_value(record_call);
    {
        word::ByteWriter cursor(F);
        for (Word ch : {'a', 'b', 'c'}) cursor.put(ch);
    }
    EXPECT_EQ(calls(), (std::vector<Word>{'a', 'b', 'c'}));
    // The replacement received the bytes, so none may reach the buffer.
    EXPECT_EQ(word::at(s)[scb::pos], 0);

    // Replaced while the cursor lives: seen from the byte the full buffer hands to the slot.
    G(slot::wrch) = saved_[0];
    calls().clear();
    {
        word::ByteWriter cursor(F);
        // Four bytes exactly fill the limit of 4. The next byte has no room and must go through
        // wrch, which is by then the replacement.
        for (Word ch : {'w', 'x', 'y', 'z'}) cursor.put(ch);
        G(slot::wrch) = word::procedure_value(record_call);
        for (Word ch : {'1', '2'}) cursor.put(ch);
    }
    EXPECT_EQ(calls(), (std::vector<Word>{'1', '2'}));
    EXPECT_EQ(buffered(s), "wxyz");
    EXPECT_EQ(word::at(s)[scb::pos], 4);
    // Emptying the full buffer was the library wrch's work, and the replacement does not do it.
    EXPECT_TRUE(device().flushes.empty());
}

// After sync() another writer continues where the cursor stopped, and the cursor after it.
TEST_F(ByteCursor, WriterSyncHandsTheStreamOver)
{
    Word s = output(scb::typedisc);
    Word* w = word::at(s);
    Frame<8> F(wt::frame());
    word::ByteWriter cursor(F);
    for (Word ch : {'a', 'b', 'c'}) cursor.put(ch);
    cursor.sync();
    EXPECT_EQ(w[scb::pos], 3);
    EXPECT_EQ(w[scb::end], 3);
    EXPECT_EQ(w[scb::written], TRUE);
    call(slot::wrch, 'X');
    w[scb::pos] = 1;  // a step back, as point within the buffer makes it
    // The cursor must pick up the changed position: 'd' replaces 'b' at offset 1 and pos becomes
    // 2, while end stays at 4 because nothing was appended.
    cursor.put('d');
    cursor.sync();
    EXPECT_EQ(buffered(s), "adcX");
    EXPECT_EQ(w[scb::pos], 2);
    EXPECT_EQ(w[scb::end], 4);
}

TEST_F(ByteCursor, ReaderTakesWhatGetWould)
{
    // Puts a carriage return in the last byte of a full block; the next chunk starts with another,
    // so get has to skip them across a refill.
    const std::string block = text(4096, {{4095, '\r'}});
    struct Case {
        const char* name;
        Word type;
        std::vector<std::string> chunks;
    } cases[] = {
        {"4095, 4096, 1", scb::typedisc, {text(4095), text(4096), "z"}},
        {"4096 twice", scb::typedisc, {text(4096), text(4096)}},
        {"carriage returns at the ends of buffers", scb::typedisc, {block, "\r\n" + text(4094, {{4093, '\r'}}), "\r"}},
        {"carriage returns inside", scb::typedisc, {text(50, {{0, '\r'}, {10, '\r'}, {11, '\r'}, {49, '\r'}})}},
        {"console", scb::typecon, {"ab\r\n", "\x1b\r", "c"}},
        {"empty", scb::typedisc, {}},
    };
    for (const Case& c : cases) {
        for (int binary = 0; binary < 2; ++binary) {
            std::vector<Word> got[2];
            Word pos[2], end[2];
            for (int by_get = 0; by_get < 2; ++by_get) {
                // A fresh stream for each pass, so both readers start from the same chunks.
                Word s = input(c.chunks, c.type);
                Frame<8> F(wt::frame());
                // Past the end twice: the end is sticky.
                if (by_get) {
                    // The -1 results are stored too, so each list ends with two of them.
                    for (int ends = 0; ends < 2;)
                        if ((got[1].emplace_back(binary ? word::get_binary(F) : word::get(F))) == -1) ++ends;
                } else {
                    word::ByteReader cursor(F);
                    for (int ends = 0; ends < 2;)
                        if ((got[0].emplace_back(binary ? cursor.get_binary() : cursor.get())) == -1) ++ends;
                }
                pos[by_get] = word::at(s)[scb::pos];
                end[by_get] = word::at(s)[scb::end];
            }
            EXPECT_EQ(got[0], got[1]) << c.name << " " << binary;
            EXPECT_EQ(pos[0], pos[1]) << c.name << " " << binary;
            EXPECT_EQ(end[0], end[1]) << c.name << " " << binary;
            std::string all;
            for (const std::string& k : c.chunks) all += k;
            std::size_t returns = std::count(all.begin(), all.end(), '\r');
            // The 2 counts the stored -1 results, and get drops carriage returns while get_binary
            // keeps them. The console chunks have 7 bytes with 2 returns, giving 9 binary results
            // and 7 from get.
            EXPECT_EQ(got[0].size(), all.size() + 2 - (binary ? 0 : returns)) << c.name << " " << binary;
        }
    }
}

// get and get_binary on one reader, one of them replaced: the other still reads the buffer.
TEST_F(ByteCursor, ReaderMixesReadersAndCallsAReplacedOne)
{
    input({"a\r\nbcd"});
    Frame<8> F(wt::frame());
    // Takes nothing from the stream, so the binary reads around it still see consecutive bytes:
    // 'a', '\r', then '\n'.
    G(slot::getch) = word::procedure_value(+[](Word* P, Word, Word) -> Word {
        Frame<3> F(P);
        calls().push_back(0);
        return 'G';
    });
    std::vector<Word> got;
    {
        word::ByteReader cursor(F);
        got.push_back(cursor.get_binary());
        got.push_back(cursor.get_binary());
        got.push_back(cursor.get());
        got.push_back(cursor.get_binary());
        got.push_back(cursor.get());
    }
    EXPECT_EQ(got, (std::vector<Word>{'a', '\r', 'G', '\n', 'G'}));
    EXPECT_EQ(calls().size(), 2u);
    // With the library's getch back, the next byte must be 'b', as the cursor consumed three
    // bytes.
    G(slot::getch) = saved_[1];
    EXPECT_EQ(word::get(F), 'b') << "the position was written back";
}

TEST_F(ByteCursor, ReaderSyncHandsTheStreamOver)
{
    Word s = input({"abcdef", "gh"});
    Frame<8> F(wt::frame());
    word::ByteReader cursor(F);
    EXPECT_EQ(cursor.get(), 'a');
    EXPECT_EQ(cursor.get(), 'b');
    cursor.sync();
    EXPECT_EQ(word::at(s)[scb::pos], 2);
    EXPECT_EQ(call(slot::getch), 'c');
    // The slot call took 'c' and left the position at 3. Moving it to 4 skips 'd', so the cursor
    // must reload it to continue with 'e', then refill for "gh".
    word::at(s)[scb::pos] = 4;  // a point within the buffer
    std::string rest;
    // The result stays a Word until it is tested, so the -1 at the end cannot be confused with a
    // byte.
    for (Word c; (c = cursor.get()) != -1;) rest += static_cast<char>(c);
    EXPECT_EQ(rest, "efgh");
}

}  // namespace
