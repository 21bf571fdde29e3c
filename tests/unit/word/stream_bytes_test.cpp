// SPDX-License-Identifier: MIT
// Bytes handed to the streams in runs and by the inline put and get: the same bytes, the
// same buffers emptied at the same points, and the same calls of a replaced procedure as
// one call of global 41 (or 38, 39) per byte.
#include <cstring>

#include "stream_fixtures.h"
#include "word/stream_bytes.h"

namespace {

using fixtures::calls;
using fixtures::device;
using fixtures::record_call;
using wt::call;
using wt::str;

// Global 41 as one call of the library's wrch per byte: the path every byte took before
// runs were handed over whole.
Word library_wrch_per_byte(Word* P, Word ch, Word)
{
    Frame<4> F(P);
    return F.call(word::library_stream_procedures.wrch, ch);
}

class StreamBytes : public fixtures::StreamTest {
protected:
    void SetUp() override
    {
        StreamTest::SetUp();
        saved_wrch_ = G(slot::wrch);
        saved_upperch_ = G(slot::upperch);
        saved_getch_ = G(slot::getch);
        saved_getbinch_ = G(slot::getbinch);
        saved_sysabort_ = G(slot::sysabort);
        calls().clear();
    }
    void TearDown() override
    {
        G(slot::wrch) = saved_wrch_;
        G(slot::upperch) = saved_upperch_;
        G(slot::getch) = saved_getch_;
        G(slot::getbinch) = saved_getbinch_;
        G(slot::sysabort) = saved_sysabort_;
        StreamTest::TearDown();
    }
    Word saved_wrch_ = 0, saved_upperch_ = 0, saved_getch_ = 0, saved_getbinch_ = 0, saved_sysabort_ = 0;
};

// Every directive that writes, with and without a width, between literal runs.
const char* const every_directive =
    "n=%n i=%i4|%I8|%z5|%u9|%x8|%o3|%b8|%s|%t6|%c|%p\\one\\many\\ %ps%%%q\n";

template <typename F>
auto with_every_directive(F&& f)
{
    return f(str(every_directive), -2147483647 - 1, 7, -1, -42, -1, 255, 8, 5, str("ab"), str("xy"), 'q' + 0x200, 2,
             1);
}

TEST_F(StreamBytes, ReplacedWrchIsCalledOncePerByteWithTheSameValues)
{
    G(slot::wrch) = word::procedure_value(record_call);
    with_every_directive([](auto... a) { return call(slot::writefmt, a...); });
    G(slot::wrch) = saved_wrch_;

    const std::string text = "n=-2147483648 i=   7|      -1|-0042|4294967295|000000FF|010|00000101|ab|xy    |q|many %q\n";
    std::vector<Word> want(text.begin(), text.end());
    want[text.find("|q|") + 1] = 'q' + 0x200;  // %c hands its argument over as it is
    EXPECT_EQ(calls(), want);
}

TEST_F(StreamBytes, ReplacedUpperchReadsEveryLetterAndWidth)
{
    G(slot::upperch) = word::procedure_value(+[](Word* P, Word ch, Word) -> Word {
        Frame<4> F(P);
        calls().push_back(ch);
        if (ch == '8') return '3';
        return ch >= 'a' && ch <= 'z' ? ch - 32 : ch;
    });
    Word s = output(scb::typedisc);
    call(slot::writefmt, str("%i8|%xa|%n"), 5, 255, 6);
    G(slot::upperch) = saved_upperch_;
    EXPECT_EQ(calls(), (std::vector<Word>{'i', '8', 'x', 'a', 'n'}));
    EXPECT_EQ(buffered(s), "  5|00000000FF|6");
}

// The same writefmt on the library's wrch, once with runs and once a byte per call, on
// streams where wrch does more than store: a small buffer that fills mid-run, the console
// with its line ends, a stream that takes no bytes, an escape; and %c with words that
// are not plain bytes (a newline and an escape with bit 8 set are stored silently).
TEST_F(StreamBytes, RunsEmptyTheSameBuffersAsSingleBytes)
{
    const std::string line = "n=-2147483648 i=   7|      -1|-0042|4294967295|000000FF|010|00000101|ab|xy    |q|many %q\n";
    struct Case {
        const char* name;
        Word type, limit;
        bool input_only;
        std::vector<std::string> flushes;  // what the runs must produce
        std::string left;
    } cases[] = {
        {"disc, 7-byte buffer", scb::typedisc, 7, false,
         {"n=-2147", "483648 ", "i=   7|", "      -", "1|-0042", "|429496", "7295|00", "0000FF|", "010|000",
          "00101|a", "b|xy   ", " |q|man", "y %q\n\n\x1b"},
         "x|esc\x1b|"},
        {"console", scb::typecon, scb::block_bytes, false, {line + "\r"}, "\n\x1bx|esc\x1b|"},
        {"console, the newline at a full buffer", scb::typecon, 8, false,
         {"n=-21474", "83648 i=", "   7|   ", "   -1|-0", "042|4294", "967295|0", "00000FF|", "010|0000", "0101|ab|",
          "xy    |q", "|many %q", "\n\r", "\n\x1bx|esc\x1b"},
         "|"},
        {"console, the carriage return at a full buffer", scb::typecon, 89, false, {line, "\r"}, "\n\x1bx|esc\x1b|"},
        {"input only", scb::typedisc, scb::block_bytes, true, {}, ""},
    };
    static std::vector<Word>* reports;
    for (const Case& c : cases) {
        std::vector<std::string> flushes[2];
        std::string left[2];
        std::vector<Word> reported[2];
        for (int per_byte = 0; per_byte < 2; ++per_byte) {
            device() = {};
            Word s = output(c.type, c.limit);
            if (c.input_only) word::at(s)[scb::wrfn] = 0;
            reports = &reported[per_byte];
            G(slot::sysabort) = word::procedure_value(+[](Word* P, Word code, Word) -> Word {
                Frame<4> F(P);
                reports->push_back(code);
                return 0;
            });
            if (per_byte) G(slot::wrch) = word::procedure_value(library_wrch_per_byte);
            wt::CaptureStdout diagnostic;
            with_every_directive([](auto... a) { return call(slot::writefmt, a...); });
            call(slot::writefmt, str("%c%c%c|"), '\n' | 256, 27 | 256, 'x' | 512);
            call(slot::writefmt, str("esc\x1b|"));
            diagnostic.stop();
            G(slot::wrch) = saved_wrch_;
            G(slot::sysabort) = saved_sysabort_;
            flushes[per_byte] = device().flushes;
            left[per_byte] = buffered(s);
        }
        EXPECT_EQ(flushes[0], c.flushes) << c.name;
        EXPECT_EQ(flushes[0], flushes[1]) << c.name;
        EXPECT_EQ(left[0], left[1]) << c.name;
        EXPECT_EQ(reported[0], reported[1]) << c.name;
        EXPECT_EQ(left[0], c.left) << c.name;
        // The escape is reported before it is offered, and a stream that takes no bytes
        // reports each byte it refuses: the line, the three %c and "|", "esc", then the
        // escape and "|".
        std::vector<Word> want{999};
        if (c.input_only) {
            want.insert(want.begin(), line.size() + 4 + 3, 187);
            want.insert(want.end(), 2, 187);
        }
        EXPECT_EQ(reported[0], want) << c.name;
    }
}

// A run is copied eight bytes at a time: a byte that wrch does more with than store, at
// any place of a run of any length up to 20, is still handed to wrch (a newline on the
// console, an escape elsewhere), and the bytes around it are stored as before.
TEST_F(StreamBytes, SpecialByteAnywhereInALongRun)
{
    static std::vector<Word>* reports;
    std::vector<Word> reported;
    reports = &reported;
    G(slot::sysabort) = word::procedure_value(+[](Word* P, Word code, Word) -> Word {
        Frame<4> F(P);
        reports->push_back(code);
        return 0;
    });
    const std::string alphabet = "abcdefghijklmnopqrst";
    for (std::size_t length = 1; length <= alphabet.size(); ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            for (Word type : {scb::typecon, scb::typedisc}) {
                std::string text = alphabet.substr(0, length);
                text[at] = type == scb::typecon ? '\n' : '\x1b';
                device() = {};
                reported.clear();
                Word s = output(type);
                wt::CaptureStdout diagnostic;
                call(slot::writefmt, str(text));
                diagnostic.stop();
                std::string out;
                for (const std::string& f : device().flushes) out += f;
                out += buffered(s);
                std::string want = text;
                if (type == scb::typecon) want.insert(at + 1, "\r");
                EXPECT_EQ(out, want) << length << " " << at;
                EXPECT_EQ(device().flushes.size(), type == scb::typecon ? 1u : 0u) << length << " " << at;
                EXPECT_EQ(reported, type == scb::typecon ? std::vector<Word>{} : std::vector<Word>{999})
                    << length << " " << at;
            }
        }
    }
}

// While the library's wrch takes the output, what a replaced writer, upperch or lookupmess
// writes lands after everything the format wrote before it.
TEST_F(StreamBytes, ReplacedProceduresWriteInTheirPlace)
{
    Word saved_wrdec = G(slot::wrdec), saved_lookupmess = G(slot::lookupmess);
    G(slot::wrdec) = word::procedure_value(+[](Word* P, Word n, Word d) -> Word {
        Frame<5> F(P);
        for (char c : "<" + std::to_string(n) + "/" + std::to_string(d) + ">") F.callg(slot::wrch, c);
        return 0;
    });
    G(slot::upperch) = word::procedure_value(+[](Word* P, Word ch, Word) -> Word {
        Frame<4> F(P);
        F.callg(slot::wrch, '^');
        return ch >= 'a' && ch <= 'z' ? ch - 32 : ch;
    });
    G(slot::lookupmess) = word::procedure_value(+[](Word* P, Word, Word) -> Word {
        Frame<6> F(P);
        F.callg(slot::wrch, '#');
        return 0;
    });
    Word s = output(scb::typedisc);
    call(slot::writefmt, str("a%i3b%n|%x2|%m|%s"), 1, 2, 255, 42, str("end"));
    G(slot::wrdec) = saved_wrdec;
    G(slot::lookupmess) = saved_lookupmess;
    G(slot::upperch) = saved_upperch_;
    EXPECT_EQ(buffered(s), "a^^<1/3>b^<2/0>|^^FF|^#<<mess:^^<42/0>>>|^end");
}

// A writer that writes what it was handed, "<argument>" or "<argument/width>", through the
// library's wrch.
Word write_what_it_was_handed(Word* P, Word n, Word d, bool with_width)
{
    Frame<5> F(P);
    std::string text = "<" + std::to_string(n) + (with_width ? "/" + std::to_string(d) : "") + ">";
    for (char c : text) F.callg(slot::wrch, c);
    return 0;
}

// Every writer in a slot, whether the interpreter does its work itself or always calls it,
// is called through its slot once a program has replaced it, with the directive's argument
// and width, in its place among the gathered bytes.
TEST_F(StreamBytes, EveryReplacedWriterIsCalledInItsPlace)
{
    const auto one = word::procedure_value(+[](Word* P, Word n, Word d) -> Word {
        return write_what_it_was_handed(P, n, d, false);
    });
    const auto two = word::procedure_value(+[](Word* P, Word n, Word d) -> Word {
        return write_what_it_was_handed(P, n, d, true);
    });
    struct Case {
        int writer;
        const char* format;
        const char* out;
    } cases[] = {
        {slot::wrstr, "a%sb", "a<1234>b"},       {slot::wrstrpad, "a%t5b", "a<1234/5>b"},
        {slot::wrnum, "a%nb", "a<1234>b"},       {slot::wrdec, "a%i5b", "a<1234/5>b"},
        {slot::wrdeczero, "a%z5b", "a<1234/5>b"}, {slot::wrunsigned, "a%u5b", "a<1234/5>b"},
        {slot::wrhex, "a%x5b", "a<1234/5>b"},    {slot::wroct, "a%o5b", "a<1234/5>b"},
    };
    for (const Case& c : cases) {
        Word saved = G(c.writer);
        G(c.writer) = std::strchr("sn", c.format[2]) != nullptr ? one : two;
        Word s = output(scb::typedisc);
        call(slot::writefmt, str(c.format), 1234);
        G(c.writer) = saved;
        EXPECT_EQ(buffered(s), c.out) << c.format;
    }
}

// A stream's write procedure that writes a format of its own to another stream while the
// interpreter is handing its gathered bytes over: the nested format must not gather into
// the bytes still being handed over.
TEST_F(StreamBytes, FormatFromAWriteProcedureLeavesTheGatheredBytesAlone)
{
    static Word nested_format, other;
    nested_format = str("nested text %n");
    other = make_scb(scb::idout, scb::typedisc, scb::block_bytes);
    word::at(other)[scb::wrfn] = word::procedure_value(fixtures::drain);
    Word s = output(scb::typedisc, 8);
    word::at(s)[scb::wrfn] = word::procedure_value(+[](Word* P, Word s, Word) -> Word {
        Frame<4> F(P);
        G(slot::curout) = other;
        F.callg(slot::writefmt, nested_format, 9);
        G(slot::curout) = s;
        return F.call(fixtures::drain, s);
    });
    call(slot::writefmt, str("0123456789abcdef|%n"), 1);
    EXPECT_EQ(device().flushes, (std::vector<std::string>{"01234567", "89abcdef"}));
    EXPECT_EQ(buffered(s), "|1");
    EXPECT_EQ(buffered(other), "nested text 9nested text 9");
}

// Widths on either side of what a field builds in one piece, through the library's wrch
// and through a replaced one.
TEST_F(StreamBytes, WideFieldsComeOutWhole)
{
    struct Case {
        int writer;
        Word n, d;
        std::string out;
    } cases[] = {
        {slot::wrdec, 7, 47, std::string(46, ' ') + "7"},
        {slot::wrdec, 7, 48, std::string(47, ' ') + "7"},
        {slot::wrdec, -42, 48, std::string(45, ' ') + "-42"},
        {slot::wrdeczero, -42, 47, "-" + std::string(44, '0') + "42"},
        {slot::wrdeczero, -42, 48, "-" + std::string(45, '0') + "42"},
        {slot::wrdeczero, -2147483647 - 1, 100, "-" + std::string(89, '0') + "2147483648"},
        {slot::wrdec, 123456, 100, std::string(94, ' ') + "123456"},
    };
    for (const Case& c : cases) {
        Word s = output(scb::typedisc);
        call(c.writer, c.n, c.d);
        EXPECT_EQ(buffered(s), c.out) << c.n << " " << c.d;
        G(slot::wrch) = word::procedure_value(record_call);
        calls().clear();
        call(c.writer, c.n, c.d);
        G(slot::wrch) = saved_wrch_;
        EXPECT_EQ(std::string(calls().begin(), calls().end()), c.out) << c.n << " " << c.d;
    }
}

TEST_F(StreamBytes, PutStoresWhatWrchWouldAndCallsItForTheRest)
{
    Word s = output(scb::typecon, 4);
    Frame<8> F(wt::frame());
    for (Word ch : std::vector<Word>{'a', 'b' | 256, '\n', 'c', 'd', 'e', 'f', 'g'}) EXPECT_EQ(word::put(F, ch), TRUE);
    EXPECT_EQ(device().flushes, (std::vector<std::string>{"ab\n\r", "cdef"}));
    EXPECT_EQ(buffered(s), "g");

    G(slot::wrch) = word::procedure_value(record_call);
    word::put(F, 'x');
    unsigned char run[] = {'y', 'z'};
    word::put_bytes(F, run, 2);
    G(slot::wrch) = saved_wrch_;
    EXPECT_EQ(calls(), (std::vector<Word>{'x', 'y', 'z'}));
    EXPECT_EQ(buffered(s), "g") << "a replaced wrch is the only writer";
}

// The fields a program or a device can read after a byte, for every state the fast paths
// leave alone or change: the inline put, wrch through its slot and the leaf wrch alike.
TEST_F(StreamBytes, PutLeavesTheFieldsWrchWould)
{
    struct Case {
        Word pos, end, written, pos_after, end_after;
    };
    const Case cases[] = {
        {0, 0, FALSE, 1, 1},  // the first byte of a buffer
        {3, 3, TRUE, 4, 4},   // appending
        {1, 3, TRUE, 2, 3},   // overwriting after a step back
        {1, 3, FALSE, 2, 3},  // overwriting a buffer nobody wrote into
        {2, 3, 1, 3, 3},      // an odd written flag becomes TRUE as before
    };
    Frame<8> F(wt::frame());
    for (int way = 0; way < 2; ++way) {
        for (const Case& c : cases) {
            Word s = output(scb::typedisc);
            Word* w = word::at(s);
            std::memcpy(word::at(w[scb::buf]), "xyz", 3);
            w[scb::pos] = c.pos;
            w[scb::end] = c.end;
            w[scb::written] = c.written;
            EXPECT_EQ(way == 0 ? word::put(F, 'A') : call(slot::wrch, 'A'), TRUE);
            EXPECT_EQ(w[scb::pos], c.pos_after) << way << " " << c.pos;
            EXPECT_EQ(w[scb::end], c.end_after) << way << " " << c.pos;
            EXPECT_EQ(w[scb::written], TRUE) << way << " " << c.pos;
            EXPECT_EQ(static_cast<char>(word::byte(w[scb::buf], c.pos)), 'A');
        }
    }
}

TEST_F(StreamBytes, GetTakesWhatTheReadersWouldAndCallsThemForTheRest)
{
    Frame<8> F(wt::frame());
    input({"a\r", "\nb"});
    std::vector<Word> got;
    for (int i = 0; i < 4; ++i) got.push_back(word::get(F));
    EXPECT_EQ(got, (std::vector<Word>{'a', '\n', 'b', -1}));
    input({"a\r", "\nb"});
    got.clear();
    for (int i = 0; i < 5; ++i) got.push_back(word::get_binary(F));
    EXPECT_EQ(got, (std::vector<Word>{'a', '\r', '\n', 'b', -1}));

    input({"pq"});
    G(slot::getch) = word::procedure_value(+[](Word* P, Word, Word) -> Word {
        Frame<3> F(P);
        return 'G';
    });
    G(slot::getbinch) = word::procedure_value(+[](Word* P, Word, Word) -> Word {
        Frame<3> F(P);
        return 'B';
    });
    EXPECT_EQ(word::get(F), 'G');
    EXPECT_EQ(word::get_binary(F), 'B');
    G(slot::getch) = saved_getch_;
    G(slot::getbinch) = saved_getbinch_;
    EXPECT_EQ(word::get(F), 'p') << "replacements took nothing from the stream";
}

}  // namespace
