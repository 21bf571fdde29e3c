// SPDX-License-Identifier: MIT
// Disc blocks: moving one block of 4096 bytes between the buffer and the host file, and
// the read, write and close procedures of disc streams.
#include <cstdint>

#include "dlib_procedures.h"
#include "word/library_reports.h"
#include "word/machine_entries.h"
#include "word/packed.h"
#include "word/slots.h"
#include "word/streams.h"
#include "word/sysops.h"

namespace {

// Byte offset of a block in the file, or -1 for a block beyond what a word can address.
Word block_offset(Word block)
{
    std::int64_t at = static_cast<std::int64_t>(block) * scb::block_bytes;
    return block < 0 || at > INT32_MAX ? -1 : static_cast<Word>(at);
}

// The bytes of block b that a file the runtime can open again may hold: a whole block but
// for the last one below 2 GiB, which is one byte short.
Word room_in_block(Word b)
{
    std::int64_t room = scb::largest_file_bytes - static_cast<std::int64_t>(b) * scb::block_bytes;
    return room >= scb::block_bytes ? scb::block_bytes : room < 0 ? 0 : static_cast<Word>(room);
}

Word seek_block(const Frame<4>& F, const Word* w)
{
    Word at = block_offset(w[scb::block]);
    if (at < 0) return FALSE;
    return F.callg(slot::sys, op::seekfile, w[scb::handle], at) != 0 ? TRUE : FALSE;
}

}  // namespace

// Writers fill a block only as far as the file may grow, so no byte that would make a file
// the runtime cannot open is ever taken. A pipe or FIFO never moves from block 0, and so
// has no such limit.
void dlib::enter_block(Word* w, Word b)
{
    w[scb::block] = b;
    w[scb::buflimit] = room_in_block(b);
}

// A pipe or FIFO is told from a file by its read or write procedure, so that no word of
// the scb beyond those of a disc stream is needed.
bool dlib::in_order(const Word* w)
{
    return w[scb::readfn] == word::procedure_value(fh0pipereadfn) || w[scb::wrfn] == word::procedure_value(fh0pipewrfn);
}

// The buffer is emptied before the transfer, so after a failure it holds nothing that
// could later be written back as if it belonged to the new block.
Word dlib::fh0getbuf(Word* P, Word s, Word)
{
    Frame<4> F(P);
    Word* w = word::at(s);
    w[scb::pos] = 0;
    w[scb::end] = 0;
    if (!in_order(w) && seek_block(F, w) == FALSE) return FALSE;
    Word n = F.callg(slot::sys, op::fileread, w[scb::handle], w[scb::buf], scb::block_bytes);
    if (n < 0) return FALSE;
    w[scb::end] = n;
    return TRUE;
}

// A block that cannot be written back is reported here, so that no caller loses bytes
// without a word; lbytes changes only once the file really holds them.
Word dlib::fh0savebuf(Word* P, Word s, Word)
{
    Frame<4> F(P);
    Word* w = word::at(s);
    Word e = w[scb::end];
    if (e <= 0) return TRUE;
    // The writers never raise end past the block; a damaged scb must not send bytes
    // from beyond the buffer.
    if (e > scb::block_bytes) e = scb::block_bytes;
    bool in_place = !in_order(w);
    if ((in_place && seek_block(F, w) == FALSE) || F.callg(slot::sys, op::filewrite, w[scb::handle], w[scb::buf], e) < 0) {
        F.callg(slot::conwritefmt, "DLIB: write failed on block %n\n"_ps, w[scb::block]);
        return FALSE;
    }
    if (w[scb::block] == w[scb::lblock]) w[scb::lbytes] = e;
    return TRUE;
}

// Every refill moves forward: a short block before the last is delivered once, with its
// report, and the next refill goes on to the block after it, so reading always comes to
// an end. A block that cannot be written back stays in the buffer and the refill fails,
// so its bytes can still reach the file at a later write-back.
Word dlib::fh0readfn(Word* P, Word s, Word)
{
    Frame<4> F(P);
    Word* w = word::at(s);
    Word b = w[scb::block], lb = w[scb::lblock], p = w[scb::pos], e = w[scb::end];
    if (e > p) return TRUE;
    if (b >= lb) {
        G(slot::result2) = scb::streamend;
        return FALSE;
    }
    if (w[scb::written] != FALSE && F.call(fh0savebuf, s) == FALSE) return FALSE;
    enter_block(w, b + 1);
    if (F.call(fh0getbuf, s) == FALSE) return FALSE;
    if (w[scb::end] != scb::block_bytes && w[scb::block] != w[scb::lblock]) {
        word::report_and_abort(F, abort_code::short_block, "DLIB: fh0readfn block %n lblock %n end %n\n"_ps,
                               w[scb::block], w[scb::lblock], w[scb::end]);
    }
    return TRUE;
}

// A block that cannot be written back stays in the buffer and the writer is told FALSE;
// the next attempt writes it again. A full buffer in the last block below 2 GiB is the end
// of what the file may hold: the writer is told FALSE with result2 103, and each later byte
// is refused the same way.
Word dlib::fh0wrfn(Word* P, Word s, Word)
{
    Frame<4> F(P);
    Word* w = word::at(s);
    Word b = w[scb::block], lb = w[scb::lblock], p = w[scb::pos], e = w[scb::end];
    if (w[scb::written] != FALSE && F.call(fh0savebuf, s) == FALSE) return FALSE;
    if (p < w[scb::buflimit]) return TRUE;
    if (w[scb::buflimit] < scb::block_bytes) {
        G(slot::result2) = scb::beyond_largest_file;
        return FALSE;
    }
    b += 1;
    enter_block(w, b);
    w[scb::pos] = 0;
    w[scb::end] = 0;
    // The file grows by a new block that holds nothing yet: its length is 0 until it is
    // first written back, or positions in it would be taken from the old last block.
    if (b > lb) {
        w[scb::lblock] = b;
        w[scb::lbytes] = 0;
        return TRUE;
    }
    // Bytes of an existing block beyond those about to be written must stay.
    if (w[scb::id] == scb::idinout && F.call(fh0getbuf, s) == FALSE) {
        word::report_and_abort(F, abort_code::block_not_read,
                               "DLIB: fh0wrfn getbuf failed block=%n lblock=%n pos=%n end=%n\n"_ps, b,
                               w[scb::lblock], p, e);
    }
    return TRUE;
}

// A pipe or FIFO is read on, one buffer at a time, until it ends.
Word dlib::fh0pipereadfn(Word* P, Word s, Word)
{
    Frame<4> F(P);
    Word* w = word::at(s);
    if (w[scb::end] > w[scb::pos]) return TRUE;
    if (F.call(fh0getbuf, s) == FALSE) return FALSE;
    if (w[scb::end] > 0) return TRUE;
    G(slot::result2) = scb::streamend;
    return FALSE;
}

// A pipe or FIFO cannot take the same bytes twice: once they have gone out, the buffer
// starts afresh, as a block that is never read or written again.
Word dlib::fh0pipewrfn(Word* P, Word s, Word)
{
    Frame<4> F(P);
    Word* w = word::at(s);
    if (w[scb::written] != FALSE && F.call(fh0savebuf, s) == FALSE) return FALSE;
    w[scb::pos] = w[scb::end] = 0;
    return TRUE;
}

// The stream leaves the list of open streams saying whether its bytes are safe: a file
// that does not close may not hold what was written to it (a network file system reports
// a failed write only then).
Word dlib::fh0closefn(Word* P, Word s, Word)
{
    Frame<4> F(P);
    Word* w = word::at(s);
    bool kept = w[scb::written] == FALSE || F.call(fh0savebuf, s) != FALSE;
    if (F.callg(slot::sys, op::closefile, w[scb::handle]) != 1) {
        F.callg(slot::conwritefmt, "DLIB: close failed\n"_ps);
        kept = false;
    }
    disc_stream_closed(s, kept ? TRUE : FALSE);
    F.callg(slot::freevec, w[scb::buf]);
    w[scb::buf] = 0;
    return kept ? TRUE : FALSE;
}
