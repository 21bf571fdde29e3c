// SPDX-License-Identifier: MIT
// Bytes to and from the selected streams the way stdio's putc and getc move them, on the
// buffer itself, for word-level code: the library's own hot loops, the programs, and
// users' code.
//
//     put(F, ch)          as F.callg(slot::wrch, ch)
//     put_bytes(F, b, n)  as put(F, b[i]) for i = 0 .. n-1
//     get(F)              as F.callg(slot::getch)
//     get_binary(F)       as F.callg(slot::getbinch)
//
// While a slot holds the library's own procedure, these work on the stream's buffer
// directly for every byte the procedure would only have stored or taken, and call the
// slot for the rest (an escape, a console control character, a full or exhausted buffer,
// no stream). Once a program stores a procedure of its own in the slot, every byte goes
// through that procedure, one call per byte, exactly as before.
#pragma once

#include <cstdint>
#include <cstring>

#include "word/call.h"
#include "word/slot_holds_own.h"
#include "word/slots.h"
#include "word/streams.h"

namespace word {

// The procedure values of the library's wrch, getch and getbinch.
struct LibraryStreamProcedures {
    Word wrch, getch, getbinch;
};
extern const LibraryStreamProcedures library_stream_procedures;

namespace stream_bytes {

constexpr Word escape = 27;
constexpr Word carriage_return = 13;

inline unsigned char* buffer_of(const Word* scb) { return reinterpret_cast<unsigned char*>(at(scb[scb::buf])); }

// The bytes writers may store in the buffer of scb. A stream without a write procedure (an
// input stream selected as output) could never pass them on, and they would take the
// place of bytes still to be read: it takes none, and the writer's first attempt goes to
// flushstream, which reports it.
inline Word room_of(const Word* scb) { return scb[scb::wrfn] != 0 ? scb[scb::buflimit] : 0; }

// The buffer of scb holds bytes written up to p, the position that follows them.
inline void stored_up_to(Word* scb, Word p)
{
    scb[scb::pos] = p;
    if (scb[scb::end] < p) scb[scb::end] = p;
    scb[scb::written] = TRUE;
}

// What wrch does to a byte it only stores: byte ch at p, which lies below the room.
inline void store_byte(Word* scb, Word p, Word ch)
{
    buffer_of(scb)[p] = static_cast<unsigned char>(ch);
    stored_up_to(scb, p + 1);
}

// True if wrch would do nothing with ch but store it on the stream of scb.
inline bool only_stored(const Word* scb, Word ch)
{
    return ch >= 32 || (ch != escape && scb[scb::type] >= 0);
}

// Stores ch into the current output of the global vector g (read once by the caller for
// both slots) if that is all the library's wrch would do with it.
inline bool put_plain(const Word* g, Word ch)
{
    Word s = g[slot::curout];
    if (s <= 0) [[unlikely]]
        return false;
    Word* scb = at(s);
    Word p = scb[scb::pos];
    if (p >= scb[scb::buflimit] || scb[scb::wrfn] == 0 || !only_stored(scb, ch)) [[unlikely]]
        return false;
    store_byte(scb, p, ch);
    return true;
}
inline bool put_plain(Word ch) { return put_plain(rt_globals, ch); }

// The next byte of the current input of the global vector g if the library's reader would
// only take it, else -2.
template <bool skip_returns>
inline Word get_plain(const Word* g)
{
    Word s = g[slot::curin];
    if (s <= 0) [[unlikely]]
        return -2;
    Word* scb = at(s);
    Word p = scb[scb::pos];
    if (p >= scb[scb::end]) [[unlikely]]
        return -2;
    Word c = buffer_of(scb)[p];
    if (skip_returns && c == carriage_return) [[unlikely]]
        return -2;
    scb[scb::pos] = p + 1;
    return c;
}
template <bool skip_returns>
inline Word get_plain() { return get_plain<skip_returns>(rt_globals); }

// Eight bytes at a time: true if one of the bytes of x is a control character (below 32),
// or an escape. The lowest such byte sets its top bit in the difference, whatever the
// bytes above it do, so no such byte goes unseen.
inline bool any_control(std::uint64_t x)
{
    return ((x - 0x2020202020202020u) & ~x & 0x8080808080808080u) != 0;
}
inline bool any_escape(std::uint64_t x)
{
    x ^= 0x1b1b1b1b1b1b1b1bu;
    return ((x - 0x0101010101010101u) & ~x & 0x8080808080808080u) != 0;
}

// Copies from `from` to `to` up to n bytes, stopping before the first control character
// (console) or escape (other streams); answers the bytes copied.
template <bool console>
inline Word copy_plain(unsigned char* to, const unsigned char* from, Word n)
{
    Word k = 0;
    for (; n - k >= 8; k += 8) {
        std::uint64_t x;
        std::memcpy(&x, from + k, 8);
        if (console ? any_control(x) : any_escape(x)) break;
        std::memcpy(to + k, &x, 8);
    }
    for (; k < n; ++k) {
        unsigned char c = from[k];
        if (console ? c < 32 : c == escape) break;
        to[k] = c;
    }
    return k;
}

}  // namespace stream_bytes

template <int N, Checks C>
inline Word put(const Frame<N, C>& F, Word ch)
{
    const Word* g = rt_globals;
    if (slot_holds_own(g, slot::wrch, library_stream_procedures.wrch)) [[likely]]
        if (stream_bytes::put_plain(g, ch)) [[likely]]
            return TRUE;
    return F.callg(slot::wrch, ch);
}

// The results of the single writes are not gathered: like a loop of wrch calls that
// ignores them, every byte is offered whatever became of the one before.
template <int N, Checks C>
inline void put_bytes(const Frame<N, C>& F, const unsigned char* b, Word n)
{
    using namespace stream_bytes;
    Word i = 0;
    while (i < n) {
        Word s = G(slot::curout);
        if (slot_holds_own(slot::wrch, library_stream_procedures.wrch) && s > 0) {
            Word* scb = at(s);
            Word p = scb[scb::pos], take = room_of(scb) - p;
            if (take > n - i) take = n - i;
            // The copy stops before any byte wrch has more to do with than store it: an
            // escape, and on the console any control character.
            unsigned char* to = buffer_of(scb) + p;
            const unsigned char* from = b + i;
            Word k = scb[scb::type] < 0 ? copy_plain<true>(to, from, take) : copy_plain<false>(to, from, take);
            if (k > 0) {
                stored_up_to(scb, p + k);
                i += k;
                continue;
            }
        }
        F.callg(slot::wrch, b[i++]);
    }
}

namespace stream_bytes {

// get and get_binary: the byte that the library's reader own, while slot n holds it, would
// only take; otherwise the call of slot n.
template <bool skip_returns, int N, Checks C>
inline Word get_through(const Frame<N, C>& F, int n, Word own)
{
    const Word* g = rt_globals;
    if (slot_holds_own(g, n, own)) [[likely]] {
        Word c = get_plain<skip_returns>(g);
        if (c >= 0) [[likely]]
            return c;
    }
    return F.callg(n);
}

}  // namespace stream_bytes

template <int N, Checks C>
inline Word get(const Frame<N, C>& F)
{
    return stream_bytes::get_through<true>(F, slot::getch, library_stream_procedures.getch);
}

template <int N, Checks C>
inline Word get_binary(const Frame<N, C>& F)
{
    return stream_bytes::get_through<false>(F, slot::getbinch, library_stream_procedures.getbinch);
}

}  // namespace word
