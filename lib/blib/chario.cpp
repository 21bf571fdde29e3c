// SPDX-License-Identifier: MIT
// The character layer: single characters and runs of words on the selected streams, and
// the two console-direct procedures that diagnostics use.
//
// A stream that is missing (curin or curout 0) is never read or written through. Output
// to it behaves as output to a NIL stream (the writers answer FALSE and drop the bytes)
// and word reading answers 0 words; getch, getbinch and ungetch also report it.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "blib_tables.h"
#include "chario.h"
#include "word/library_reports.h"
#include "word/packed.h"
#include "word/slot_holds_own.h"
#include "word/slots.h"
#include "word/stream_bytes.h"
#include "word/streams.h"
#include "word/sysops.h"

namespace {

using word::stream_bytes::room_of;
using word::stream_bytes::store_byte;

constexpr Word escape = 27;
constexpr Word carriage_return = 13;
constexpr Word newline = 10;
constexpr Word formfeed = 12;

inline Word* scb_of(Word s) { return word::at(s); }
using word::stream_bytes::buffer_of;

Word congetch(Word* P, Word, Word)
{
    Frame<3> F(P);
    return F.callg(slot::sys, op::keyrdch);
}

Word conputch(Word* P, Word ch, Word)
{
    Frame<4> F(P);
    F.callg(slot::sys, op::conwrch, ch);
    return 0;
}

// getch and getbinch beyond the bytes their fast path takes: a carriage return that getch
// skips, an exhausted buffer, no input stream. With no input stream they report and answer
// end of stream, so a reading loop ends instead of spinning on a stream that is not there.
template <bool skip_returns>
[[gnu::noinline]] Word read_in_full(Word* P)
{
    Frame<3> F(P);
    Word s = G(slot::curin);
    if (s <= 0) [[unlikely]] {
        F.callg(slot::sysabort, abort_code::no_input_stream);
        return scb::streamend;
    }
    Word* scb = scb_of(s);
    for (;;) {
        Word p = scb[scb::pos];
        if (p < scb[scb::end]) {
            Word c = buffer_of(scb)[p];
            scb[scb::pos] = p + 1;
            if (skip_returns && c == carriage_return) continue;
            return c;
        }
        if (F.call(blib::refillstream, s) == FALSE) {
            Word reason = G(slot::result2);
            return reason < 0 ? reason : scb::streamend;
        }
    }
}

// The hot path of all input: a leaf that takes a byte from the buffer and makes no frame,
// since it touches no word but its header and calls nothing but its tail.
template <bool skip_returns>
inline Word read_byte(Word* P)
{
    Word c = word::stream_bytes::get_plain<skip_returns>();
    if (c >= 0) [[likely]]
        return c;
    return read_in_full<skip_returns>(P);
}

Word getch(Word* P, Word, Word) { return read_byte<true>(P); }
Word getbinch(Word* P, Word, Word) { return read_byte<false>(P); }

// With no input stream there is nothing to step back in: reported, and FALSE.
Word ungetch(Word* P, Word, Word)
{
    Frame<3> F(P);
    Word s = G(slot::curin);
    if (s <= 0) {
        F.callg(slot::sysabort, abort_code::no_input_stream);
        return FALSE;
    }
    Word* scb = scb_of(s);
    if (scb[scb::pos] <= 0) return FALSE;
    scb[scb::pos] -= 1;
    return TRUE;
}

Word flushstream(Word* P, Word s, Word);

// The carriage return the library's wrch is handed after a console newline: where there is
// room, all it does is store the byte (a carriage return on the console ends no line).
inline bool store_return_as_wrch_would()
{
    if (!slot_holds_own(slot::wrch, word::library_stream_procedures.wrch)) return false;
    Word s = G(slot::curout);
    if (s <= 0) return false;
    Word* scb = scb_of(s);
    Word p = scb[scb::pos];
    if (p >= room_of(scb)) return false;
    store_byte(scb, p, carriage_return);
    return true;
}

// What flushstream does, for a stream that is there.
Word empty_buffer(Frame<4>& F, Word s)
{
    Word* scb = scb_of(s);
    if (scb[scb::end] < 0) return FALSE;
    if (scb[scb::wrfn] == 0) {
        F.callg(slot::sysabort, abort_code::no_output_stream);
        return FALSE;
    }
    return F.call(scb[scb::wrfn], s);
}

// A console line ends at a newline or form feed: the carriage return that follows a
// newline goes in through global 41 like any character, then the buffer is emptied through
// global 43. While a global holds the library's procedure, that procedure's work is done
// here rather than through a call, since every console line pays for both.
[[gnu::noinline]] Word end_console_line(Word* P, Word s, Word ch)
{
    Frame<4> F(P);
    if (ch == newline && !store_return_as_wrch_would()) F.callg(slot::wrch, carriage_return);
    if (ch != newline && ch != formfeed) return TRUE;
    if (slot_holds_own(slot::flushstream, word::procedure_value(flushstream))) return empty_buffer(F, s);
    return F.callg(slot::flushstream, s);
}

inline Word after_store(Word* P, const Word* scb, Word s, Word ch)
{
    if (scb[scb::type] < 0 && ch < 32) [[unlikely]]
        return end_console_line(P, s, ch);
    return TRUE;
}

// Everything wrch does, for the cases its fast path leaves out: an escape, no stream, a
// full buffer, a control character on the console.
[[gnu::noinline]] Word wrch_in_full(Word* P, Word ch)
{
    Frame<4> F(P);
    if (ch == escape) {
        word::report_and_abort(F, abort_code::misuse, "BLIB: wrch(ESC) called\n"_ps);
    }
    Word s = G(slot::curout);
    if (s <= 0) return FALSE;
    Word* scb = scb_of(s);
    Word p = scb[scb::pos];
    if (p >= room_of(scb)) {
        if (F.callg(slot::flushstream, s) == FALSE) return FALSE;
        if (scb[scb::buf] == 0) return TRUE;
        p = scb[scb::pos];
        // A write procedure that claims success without making room must not let the
        // byte land beyond the buffer.
        if (p >= room_of(scb)) return FALSE;
    }
    store_byte(scb, p, ch);
    return after_store(P, scb, s, ch);
}

// The hot path of all output: a leaf that makes no frame (its slow path makes its own)
// and stores a byte that needs nothing more; an escape, a console control character, a
// full buffer and a missing stream go to the slow path.
Word wrch(Word* P, Word ch, Word)
{
    if (word::stream_bytes::put_plain(ch)) [[likely]]
        return TRUE;
    return wrch_in_full(P, ch);
}

// Bit 8 keeps the byte clear of wrch's escape check and of its console line handling.
Word putbinch(Word* P, Word ch, Word)
{
    Frame<4> F(P);
    return F.callg(slot::wrch, ch | 256);
}

// No stream at all cannot be emptied either.
Word flushstream(Word* P, Word s, Word)
{
    Frame<4> F(P);
    if (s <= 0) return FALSE;
    return empty_buffer(F, s);
}

Word getwords(Word* P, Word v, Word n)
{
    Frame<5> F(P);
    if (n <= 0) return 0;
    Word s = G(slot::curin);
    if (s <= 0) return 0;
    Word* scb = scb_of(s);
    unsigned char* to = reinterpret_cast<unsigned char*>(word::at(v));
    std::int64_t want = 4 * static_cast<std::int64_t>(n), got = 0;
    for (;;) {
        Word p = scb[scb::pos], e = scb[scb::end];
        if (p < e) {
            std::int64_t take = std::min<std::int64_t>(e - p, want - got);
            std::memcpy(to + got, buffer_of(scb) + p, static_cast<std::size_t>(take));
            got += take;
            scb[scb::pos] = p + static_cast<Word>(take);
            if (got == want) return n;
        } else if (F.call(blib::refillstream, s) == FALSE) {
            return static_cast<Word>(got / 4);
        }
    }
}

Word putwords(Word* P, Word v, Word n)
{
    Frame<5> F(P);
    std::int64_t want = 4 * static_cast<std::int64_t>(n), got = 0;
    if (want <= 0) return FALSE;
    Word s = G(slot::curout);
    if (s <= 0) return FALSE;
    Word* scb = scb_of(s);
    const unsigned char* from = reinterpret_cast<const unsigned char*>(word::at(v));
    for (;;) {
        Word p = scb[scb::pos], limit = room_of(scb);
        if (p < limit) {
            std::int64_t take = std::min<std::int64_t>(limit - p, want - got);
            std::memcpy(buffer_of(scb) + p, from + got, static_cast<std::size_t>(take));
            got += take;
            p += static_cast<Word>(take);
            scb[scb::pos] = p;
            if (got == want) {
                if (scb[scb::end] < p) scb[scb::end] = p;
                scb[scb::written] = TRUE;
                return TRUE;
            }
        }
        if (scb[scb::end] < p) scb[scb::end] = p;
        if (got > 0) scb[scb::written] = TRUE;
        if (F.callg(slot::flushstream, s) == FALSE) return FALSE;
        // As in wrch: a stream without a buffer that takes bytes has taken them all, and
        // one whose write procedure made no room takes no more (either would loop for ever).
        if (scb[scb::buf] == 0) return TRUE;
        if (scb[scb::pos] >= room_of(scb)) return FALSE;
    }
}

Word intpending(Word* P, Word, Word)
{
    Frame<3> F(P);
    return F.callg(slot::sys, op::testinterrupt);
}

}  // namespace

Word blib::refillstream(Word* P, Word s, Word)
{
    Frame<4> F(P);
    G(slot::result2) = scb::streamend;
    if (s <= 0) return FALSE;
    Word* scb = scb_of(s);
    if (scb[scb::end] < 0 || scb[scb::readfn] == 0) return FALSE;
    return F.call(scb[scb::readfn], s) != 0 ? TRUE : FALSE;
}

const word::LibraryStreamProcedures word::library_stream_procedures = {
    word::procedure_value(wrch),
    word::procedure_value(getch),
    word::procedure_value(getbinch),
};

namespace {

const SlotBinding procedures[] = {
    {slot::congetch, congetch},   {slot::conputch, conputch}, {slot::getch, getch},
    {slot::getbinch, getbinch},   {slot::ungetch, ungetch},   {slot::wrch, wrch},
    {slot::putbinch, putbinch},   {slot::flushstream, flushstream},
    {slot::getwords, getwords},   {slot::putwords, putwords}, {slot::intpending, intpending},
};

}  // namespace

const SlotTable blib::chario_table = procedures;
