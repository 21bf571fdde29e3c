// SPDX-License-Identifier: MIT
// Disc streams as whole files and as fixed-length records: rewinding, appending, moving by
// words, and reading and writing records by number. Everything goes through getpos and
// point, the buffer words of the scb, and the refill and flush procedures of the
// character layer.
//
// Where a record cannot be reached, nothing is read or written in its place: a record is
// read only once the stream stands at its start, and written only there (an output-only
// stream, which cannot be moved, may still write its records in order). A stream that is
// missing (0 or less) has no position and no records.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "blib_tables.h"
#include "chario.h"
#include "word/library_reports.h"
#include "word/packed.h"
#include "word/slots.h"
#include "word/streams.h"

namespace {

inline bool is_stream(Word s) { return s > 0; }
inline bool is_disc(Word s) { return is_stream(s) && word::at(s)[scb::type] == scb::typedisc; }
inline bool writes(Word s)
{
    Word id = word::at(s)[scb::id];
    return id == scb::idout || id == scb::idinout;
}
inline Word recbytes_of(Word s) { return is_stream(s) ? word::at(s)[scb::recbytes] : 0; }
inline unsigned char* buffer_of(const Word* w) { return reinterpret_cast<unsigned char*>(word::at(w[scb::buf])); }

// point to (b, p), the position vector in frame words k and k + 1.
template <int N>
Word point_to(const Frame<N>& F, int k, Word s, Word b, Word p)
{
    F[k] = b;
    F[k + 1] = p;
    return F.callg(slot::point, s, F.address(k)) != FALSE ? TRUE : FALSE;
}

// True if disc stream s stands at byte `at` of its file (position vector in frame words k,
// k + 1).
template <int N>
bool stands_at(const Frame<N>& F, int k, Word s, std::int64_t at)
{
    if (F.callg(slot::getpos, s, F.address(k)) == FALSE) return false;
    return static_cast<std::int64_t>(F[k]) * scb::block_bytes + F[k + 1] == at;
}

inline Word wrapping_times4(Word n) { return static_cast<Word>(4u * static_cast<UWord>(n)); }

Word rewindfile(Word* P, Word s, Word)
{
    Frame<6> F(P);
    return point_to(F, 4, s, 0, 0);
}

Word appendstream(Word* P, Word s, Word)
{
    Frame<6> F(P);
    const Word* w = word::at(s);
    Word lb = is_stream(s) ? w[scb::lblock] : 0;
    Word m = is_stream(s) ? w[scb::lbytes] : 0;
    word::report_and_abort(F, abort_code::misuse, "DLIB: appendstream called\n"_ps);
    if (!is_stream(s) || w[scb::id] != scb::idinout) return FALSE;
    if (w[scb::block] == lb && w[scb::end] > m) m = w[scb::end];
    return point_to(F, 4, s, lb, m);
}

// The distance is taken in double length, so a count of words beyond a word's worth of
// bytes still moves that far instead of wrapping to a short move.
Word skipwords(Word* P, Word s, Word n)
{
    Frame<7> F(P);
    std::int64_t d = 4 * static_cast<std::int64_t>(n);
    std::int64_t k = d / scb::block_bytes, r = d % scb::block_bytes;
    F[5] = F[6] = 0;
    F.callg(slot::getpos, s, F.address(5));
    std::int64_t b = F[5], p = F[6] + r;
    if (p < 0) {
        b -= 1;
        p += scb::block_bytes;
    }
    if (p > scb::block_bytes) {
        b += 1;
        p -= scb::block_bytes;
    }
    b += k;
    // From the end of a block, a move back by whole blocks can land on the end of the
    // block before the first, which is the start of the file, not a place before it.
    if (b == -1 && p == scb::block_bytes) b = p = 0;
    if (b < 0 || b > INT32_MAX) return FALSE;
    return point_to(F, 5, s, static_cast<Word>(b), static_cast<Word>(p));
}

Word setrecwords(Word* P, Word s, Word n)
{
    Frame<5> F(P);
    if (!is_stream(s)) return 0;
    Word* w = word::at(s);
    Word old = w[scb::recbytes] / 4;
    w[scb::recbytes] = wrapping_times4(n);
    return old;
}

// A record whose block number would not fit a word lies beyond any file; muldiv would keep
// only the low 32 bits of that number and so could name a block that exists.
Word recordpoint(Word* P, Word s, Word recno)
{
    Frame<7> F(P);
    if (!is_disc(s)) {
        return word::report_and_abort(F, abort_code::misuse, "FLIB recordpoint: only works on a disc file\n"_ps);
    }
    if (recno < 0) {
        word::report_and_abort(F, abort_code::negative_record, "DLIB: recordpoint recno=%n\n"_ps, recno);
        recno = 0;
    }
    const Word* w = word::at(s);
    std::int64_t start = static_cast<std::int64_t>(w[scb::recbytes]) * recno;
    if (start / scb::block_bytes > INT32_MAX || start / scb::block_bytes < INT32_MIN) return FALSE;
    Word b = F.callg(slot::muldiv, w[scb::recbytes], recno, w[scb::blocksize]);
    Word p = G(slot::result2);
    return point_to(F, 5, s, b, p);
}

// With no record length there are no records: every record number leads to the start of
// the file (recordpoint goes to (0, 0)), so the position is said to be in record 0.
Word whichrecord(Word* P, Word s, Word)
{
    Frame<4> F(P);
    Word n = recbytes_of(s);
    if (n == 0) return 0;
    const Word* w = word::at(s);
    Word q = F.callg(slot::muldiv, w[scb::block], w[scb::blocksize], n);
    Word r = G(slot::result2);
    if (w[scb::block] < 0) return 0;
    return (w[scb::pos] + r) / n + q;
}

Word read_record(Word* P, Word v, Word recno)
{
    Frame<6> F(P);
    Word s = F[5];
    Word n = recbytes_of(s);
    Word reached = F.callg(slot::recordpoint, s, recno);
    if (n <= 0 || reached == FALSE) return FALSE;
    Word* w = word::at(s);
    unsigned char* to = reinterpret_cast<unsigned char*>(word::at(v));
    Word got = 0;
    for (;;) {
        Word p = w[scb::pos], e = w[scb::end];
        if (p < e) {
            Word take = std::min(e - p, n - got);
            std::memcpy(to + got, buffer_of(w) + p, static_cast<std::size_t>(take));
            got += take;
            w[scb::pos] = p + take;
            if (got == n) return TRUE;
        } else if (F.call(blib::refillstream, s) == FALSE) {
            return FALSE;
        }
    }
}

// An input-only stream cannot take the record: its bytes would never reach the file. Nor
// can a file take a record that would end beyond the largest file the runtime can open
// again; it is refused whole (result2 103) rather than cut short at the limit.
Word put_record(Word* P, Word v, Word recno)
{
    Frame<8> F(P);
    Word s = F[5];
    Word n = recbytes_of(s);
    if (!is_stream(s) || word::at(s)[scb::id] != scb::idinout) {
        word::report_and_abort(F, abort_code::misuse, "BLIB co=%n: put.record id not inout\n"_ps, G(slot::currco));
    }
    if (n <= 0 || !is_stream(s) || !writes(s)) return FALSE;
    if (static_cast<std::int64_t>(n) * (std::max<Word>(recno, 0) + 1) > scb::largest_file_bytes) {
        G(slot::result2) = scb::beyond_largest_file;
        return FALSE;
    }
    if (F.callg(slot::recordpoint, s, recno) == FALSE &&
        !stands_at(F, 6, s, static_cast<std::int64_t>(n) * std::max<Word>(recno, 0)))
        return FALSE;
    Word* w = word::at(s);
    const unsigned char* from = reinterpret_cast<const unsigned char*>(word::at(v));
    Word got = 0;
    for (;;) {
        Word p = w[scb::pos], limit = w[scb::buflimit];
        if (p < limit) {
            Word take = std::min(limit - p, n - got);
            std::memcpy(buffer_of(w) + p, from + got, static_cast<std::size_t>(take));
            got += take;
            p += take;
            w[scb::pos] = p;
            w[scb::written] = TRUE;
            if (w[scb::end] < p) w[scb::end] = p;
            if (got == n) return TRUE;
        } else {
            if (F.callg(slot::flushstream, s) == FALSE) return FALSE;
            // A write procedure that made no room would have this loop spin for ever.
            if (w[scb::pos] >= w[scb::buflimit]) return FALSE;
        }
    }
}

// The zeros go from the start of the file or not at all, and a record that the stream
// would not take makes the answer FALSE, so TRUE means the n records are there.
Word clearrecords(Word* P, Word s, Word n)
{
    Frame<7> F(P);
    F.callg(slot::rewindfile, s);
    if (!is_disc(s) || !writes(s) || !stands_at(F, 5, s, 0)) return FALSE;
    Word w = recbytes_of(s) / 4;
    if (w <= 0 || n <= 0) return TRUE;
    Word zeros = F.callg(slot::allocvec, w - 1);
    Word previous = F.callg(slot::outputstream);
    if (zeros == 0) return FALSE;
    std::memset(word::at(zeros), 0, 4 * static_cast<std::size_t>(w));
    F.callg(slot::useoutput, s);
    Word all_taken = TRUE;
    for (Word i = 0; i < n && all_taken != FALSE; ++i) all_taken = F.callg(slot::putwords, zeros, w);
    F.callg(slot::useoutput, previous);
    F.callg(slot::freevec, zeros);
    F.callg(slot::rewindfile, s);
    return all_taken != FALSE ? TRUE : FALSE;
}

const SlotBinding procedures[] = {
    {slot::rewindfile, rewindfile},     {slot::appendstream, appendstream}, {slot::skipwords, skipwords},
    {slot::setrecwords, setrecwords},   {slot::recordpoint, recordpoint},   {slot::whichrecord, whichrecord},
    {slot::read_record, read_record},   {slot::put_record, put_record},     {slot::clearrecords, clearrecords},
};

}  // namespace

const SlotTable blib::records_table = procedures;
