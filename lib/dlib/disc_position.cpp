// SPDX-License-Identifier: MIT
// Positions in disc streams: getpos reads one, point moves to one.
#include "dlib_procedures.h"
#include "dlib_tables.h"
#include "word/library_reports.h"
#include "word/packed.h"
#include "word/slots.h"
#include "word/streams.h"

namespace {

inline bool is_disc(Word s) { return s > 0 && word::at(s)[scb::type] == scb::typedisc; }

// A pipe or FIFO has no positions to read or move to; result2 tells that apart from a
// stream that is not a disc file.
inline bool refused_as_sequential(Word s)
{
    if (!dlib::in_order(word::at(s))) return false;
    G(slot::result2) = scb::cannot_position;
    return true;
}

Word getpos(Word* P, Word s, Word posv)
{
    Frame<5> F(P);
    if (!is_disc(s) || refused_as_sequential(s)) return FALSE;
    Word* v = word::at(posv);
    v[0] = word::at(s)[scb::block];
    v[1] = word::at(s)[scb::pos];
    return TRUE;
}

// An offset outside the block is refused before anything moves: the buffer is never read
// or written outside its 4096 bytes. A move whose old block cannot be written back is
// refused too, so that its bytes stay in the buffer for a later write-back. A new block
// that cannot be read leaves the buffer empty (end 0) and answers FALSE.
Word point(Word* P, Word s, Word posv)
{
    Frame<5> F(P);
    if (!is_disc(s) || refused_as_sequential(s)) return FALSE;
    Word* w = word::at(s);
    if (w[scb::id] != scb::idin && w[scb::id] != scb::idinout) return FALSE;
    const Word* v = word::at(posv);
    Word b = v[0], p = v[1];
    Word cb = w[scb::block], lb = w[scb::lblock], e = w[scb::end];
    // An offset above the block in the last block or beyond it lies beyond the end of the
    // file, and is refused as such below.
    if (p < 0 || (p > scb::block_bytes && b < lb)) {
        return word::report_and_abort(F, abort_code::misuse, "DLIB: point offset out of range, blkno=%n pos=%n\n"_ps,
                                      b, p);
    }
    if (p == 0 && b == lb + 1) {
        b = lb;
        p = scb::block_bytes;
    }
    Word last = lb == cb ? e : w[scb::lbytes];
    if (b < 0 || b > lb || (b == lb && p > last)) {
        F.callg(slot::conwritefmt, "DLIB: point beyond end of file, blkno=%n pos=%n\n"_ps, b, p);
        return word::report_and_abort(F, abort_code::misuse, "block=%n end=%n lblock=%n posv=(%n,%n)\n"_ps, cb, e,
                                      lb, v[0], v[1]);
    }
    if (b == cb) {
        w[scb::pos] = p;
        return TRUE;
    }
    if (w[scb::written] != FALSE && F.call(dlib::fh0savebuf, s) == FALSE) {
        F.callg(slot::sysabort, abort_code::block_not_moved_to);
        return FALSE;
    }
    dlib::enter_block(w, b);
    if (F.call(dlib::fh0getbuf, s) == FALSE) {
        return word::report_and_abort(F, abort_code::block_not_moved_to,
                                      "DLIB: point fh0getbuf failed block %n => %n\n"_ps, b, e);
    }
    if (w[scb::end] != scb::block_bytes && (b != lb || e < w[scb::lbytes]))
        F.callg(slot::sysabort, abort_code::block_not_moved_to);
    w[scb::pos] = p;
    return TRUE;
}

const SlotBinding procedures[] = {
    {slot::getpos, getpos},
    {slot::point, point},
};

}  // namespace

const SlotTable dlib::position_table = procedures;
