// SPDX-License-Identifier: MIT
// Selecting and closing streams.
#include "host/word_heap.h"
#include "stream_fixtures.h"

namespace {

using fixtures::bad_sys;
using wt::call;

// Switches the current input and output streams and closes them through the library's global
// slots, then checks what is left in curin and curout. Errors are observed in two ways, as text
// captured from standard output and as the codes passed to sysabort. Blocks that a test closes
// come from allocated_scb, because closing returns their words to the heap, and the heap count
// shows whether that happened.
class Selection : public fixtures::StreamTest {
protected:
    // An scb from allocvec, as endstream expects to free it.
    static Word allocated_scb(Word id, Word closefn)
    {
        Word s = call(slot::allocvec, scb::upb);
        // The upper bound is itself a valid index, so the loop includes it. Clearing leaves the
        // fields not set below at zero.
        for (int i = 0; i <= scb::upb; ++i) word::at(s)[i] = 0;
        word::at(s)[scb::id] = id;
        word::at(s)[scb::closefn] = closefn;
        return s;
    }
};

TEST_F(Selection, SelectingAStreamOfTheWrongDirectionIsReportedButDone)
{
    struct Case {
        int use, current;
        Word id;
        bool reported;
    } cases[] = {
        {slot::useinput, slot::curin, scb::idin, false},      {slot::useinput, slot::curin, scb::idinout, false},
        {slot::useinput, slot::curin, scb::idout, true},      {slot::useoutput, slot::curout, scb::idout, false},
        {slot::useoutput, slot::curout, scb::idinout, false}, {slot::useoutput, slot::curout, scb::idin, true},
    };
    for (const Case& c : cases) {
        Word s = make_scb(c.id, scb::typedisc, 0);
        wt::CaptureStdout out;
        wt::SysabortCodes codes;
        call(c.use, s);
        EXPECT_EQ(out.stop(), c.reported ? bad_sys : "") << c.use << " " << c.id;
        // An idout block selected for input reports 186 and an idin block selected for output
        // reports 187; idinout passes both ways.
        const Word code = c.use == slot::useinput ? 186 : 187;
        EXPECT_EQ(codes.take(), c.reported ? std::vector<Word>{code} : std::vector<Word>{}) << c.use << " " << c.id;
        EXPECT_EQ(G(c.current), s);
        EXPECT_EQ(call(c.current == slot::curin ? slot::inputstream : slot::outputstream), s);
    }
}

TEST_F(Selection, ZeroSelectsNothingAndNegativeIsRefused)
{
    wt::CaptureStdout out;
    call(slot::useinput, 0);
    call(slot::useoutput, 0);
    EXPECT_EQ(out.stop(), "");
    EXPECT_EQ(G(slot::curin), 0);
    EXPECT_EQ(G(slot::curout), 0);

    // output leaves its block selected, so a refused call must keep curout at s, not -8 or 0.
    Word s = output(scb::typedisc);
    wt::CaptureStdout refused;
    call(slot::useoutput, -8);
    EXPECT_EQ(refused.stop(), bad_sys);
    EXPECT_EQ(G(slot::curout), s);
}

TEST_F(Selection, EndstreamClosesFreesAndDeselectsKeepingResult2)
{
    static Word closed;
    closed = 0;
    Word closefn = word::procedure_value(+[](Word* P, Word s, Word) -> Word {
        Frame<4> F(P);
        closed = s;
        // Clobbers result2 on purpose: finding 42 after the call proves that endstream restores it
        // around the close procedure.
        G(slot::result2) = 555;
        return FALSE;
    });
    // Taken before both allocations, so the final count matches only if both blocks are freed.
    std::int64_t before = word_heap::words_in_use();
    Word out = allocated_scb(scb::idout, closefn);
    Word in = allocated_scb(scb::idin, 0);
    G(slot::curout) = out;
    G(slot::curin) = in;
    G(slot::result2) = 42;
    call(slot::endstream, out);
    EXPECT_EQ(closed, out);
    EXPECT_EQ(G(slot::result2), 42);
    EXPECT_EQ(G(slot::curout), 0);
    EXPECT_EQ(G(slot::curin), in);
    call(slot::closein);
    EXPECT_EQ(G(slot::curin), 0);
    EXPECT_EQ(word_heap::words_in_use(), before);

    Word again = allocated_scb(scb::idinout, 0);
    // One block serves both directions, so closeout must clear curin as well, or it would still
    // point at freed words.
    G(slot::curin) = G(slot::curout) = again;
    call(slot::closeout);
    EXPECT_EQ(G(slot::curin), 0);
    EXPECT_EQ(G(slot::curout), 0);
    EXPECT_EQ(word_heap::words_in_use(), before);
}

TEST_F(Selection, EndstreamOfNothingOrOfANegativeValue)
{
    wt::CaptureStdout quiet;
    call(slot::endstream, 0);
    EXPECT_EQ(quiet.stop(), "");
    wt::CaptureStdout out;
    wt::SysabortCodes codes;
    call(slot::endstream, -5);
    EXPECT_EQ(out.stop(), "\r\nBLIB: endstream given negative scb=-5\r\n" + bad_sys);
    EXPECT_EQ(codes.take(), std::vector<Word>{999});
}

}  // namespace
