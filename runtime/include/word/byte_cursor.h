// SPDX-License-Identifier: MIT
// Cursors over the buffer of the selected output or input, for a word-level loop that
// moves many bytes one at a time: put/get (stream_bytes.h) must re-read the slot, the
// stream and its control block at every byte because anything may change them between two
// calls; a cursor reads them once per buffer and keeps the position and limit in locals.
//
//     word::ByteWriter w(F);   w.put(ch)            as word::put(F, ch)
//     word::ByteReader r(F);   r.get(), r.get_binary()  as word::get(F), word::get_binary(F)
//
// Contract. While a cursor lives, the loop uses its stream only through it: call sync()
// before anything else touches the stream, the selection or the slot (a writefmt, point,
// note, endstream, useoutput ...), or end the cursor's scope; after sync() the cursor reads
// everything afresh at its next byte. sync() and the destructor write the position back
// (for a writer also end and written), so the control block and the buffer are exactly as
// the same loop of put/get calls would have left them, byte for byte.
//
// The slot (wrch, getch, getbinch), the selected stream and the control block are read
// when the cursor is made, after sync(), and after every byte that went through the slot:
// a full or exhausted buffer, an escape, a console control character, a carriage return
// for get. A procedure stored in the slot before any of those points sees every byte
// offered from then on; one stored in between (which the contract rules out anyway) is
// seen from the next such point. If the slot does not hold the library's procedure, or
// there is no stream, or the output has no write procedure, every byte is one call of the
// slot, as put/get do.
#pragma once

#include "word/slot_holds_own.h"
#include "word/stream_bytes.h"

namespace word {

template <class Fr>
class ByteWriter {
public:
    explicit ByteWriter(const Fr& F) : F_(F) { begin(); }
    ~ByteWriter() { write_back(); }
    ByteWriter(const ByteWriter&) = delete;
    ByteWriter& operator=(const ByteWriter&) = delete;

    Word put(Word ch)
    {
        if (p_ < limit_ && only_stored(ch)) [[likely]] {
            buf_[p_++] = static_cast<unsigned char>(ch);
            return TRUE;
        }
        return put_slow(ch);
    }

    // Leaves the stream as the bytes put so far would have; the next put reads it afresh.
    void sync()
    {
        write_back();
        scb_ = nullptr;
        p_ = limit_ = 0;
    }

private:
    // True if wrch would do nothing with ch but store it (stream_bytes::only_stored, with
    // the console flag read once).
    bool only_stored(Word ch) const { return ch >= 32 || (ch != stream_bytes::escape && !console_); }

    void begin()
    {
        const Word* g = rt_globals;
        scb_ = nullptr;
        p_ = limit_ = 0;
        Word s = g[slot::curout];
        if (!slot_holds_own(g, slot::wrch, library_stream_procedures.wrch) || s <= 0) return;
        Word* scb = at(s);
        if (scb[scb::wrfn] == 0) return;
        scb_ = scb;
        buf_ = stream_bytes::buffer_of(scb);
        start_ = p_ = scb[scb::pos];
        limit_ = scb[scb::buflimit];
        console_ = scb[scb::type] < 0;
    }

    void write_back()
    {
        if (scb_ != nullptr && p_ != start_) stream_bytes::stored_up_to(scb_, p_);
        start_ = p_;
    }

    // The byte the buffer has no room for or wrch does more with: the stream is brought up
    // to date, read again (a sync() may have come between), and the byte goes to the slot.
    [[gnu::noinline, gnu::cold]] Word put_slow(Word ch)
    {
        write_back();
        begin();
        if (p_ < limit_ && only_stored(ch)) {
            buf_[p_++] = static_cast<unsigned char>(ch);
            return TRUE;
        }
        Word r = F_.callg(slot::wrch, ch);
        begin();
        return r;
    }

    const Fr& F_;
    Word* scb_ = nullptr;
    unsigned char* buf_ = nullptr;
    Word start_ = 0, p_ = 0, limit_ = 0;
    bool console_ = false;
};

template <class Fr>
class ByteReader {
public:
    explicit ByteReader(const Fr& F) : F_(F) { begin(); }
    ~ByteReader() { write_back(); }
    ByteReader(const ByteReader&) = delete;
    ByteReader& operator=(const ByteReader&) = delete;

    Word get()
    {
        if (p_ < end_get_) [[likely]] {
            Word c = buf_[p_];
            if (c != stream_bytes::carriage_return) [[likely]] {
                ++p_;
                return c;
            }
        }
        return get_slow(slot::getch);
    }

    Word get_binary()
    {
        if (p_ < end_binary_) [[likely]]
            return buf_[p_++];
        return get_slow(slot::getbinch);
    }

    void sync()
    {
        write_back();
        scb_ = nullptr;
        p_ = end_get_ = end_binary_ = 0;
    }

private:
    // Each reader's limit is the end of the buffer while its slot holds the library's
    // procedure and 0 otherwise, so one comparison a byte decides both.
    void begin()
    {
        const Word* g = rt_globals;
        scb_ = nullptr;
        p_ = end_get_ = end_binary_ = 0;
        Word s = g[slot::curin];
        if (s <= 0) return;
        scb_ = at(s);
        buf_ = stream_bytes::buffer_of(scb_);
        start_ = p_ = scb_[scb::pos];
        Word end = scb_[scb::end];
        if (slot_holds_own(g, slot::getch, library_stream_procedures.getch)) end_get_ = end;
        if (slot_holds_own(g, slot::getbinch, library_stream_procedures.getbinch)) end_binary_ = end;
    }

    void write_back()
    {
        if (scb_ != nullptr && p_ != start_) scb_[scb::pos] = p_;
        start_ = p_;
    }

    [[gnu::noinline, gnu::cold]] Word get_slow(int n)
    {
        write_back();
        begin();
        if (n == slot::getch ? p_ < end_get_ && buf_[p_] != stream_bytes::carriage_return : p_ < end_binary_)
            return buf_[p_++];
        Word c = F_.callg(n);
        begin();
        return c;
    }

    const Fr& F_;
    Word* scb_ = nullptr;
    unsigned char* buf_ = nullptr;
    Word start_ = 0, p_ = 0, end_get_ = 0, end_binary_ = 0;
};

}  // namespace word
