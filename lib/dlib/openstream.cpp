// SPDX-License-Identifier: MIT
// openstream, which turns a name into a stream, the names of disc files, and the
// placeholder getremipaddr.
#include "dlib_procedures.h"
#include "dlib_tables.h"
#include "word/machine_entries.h"
#include "word/packed.h"
#include "word/slots.h"
#include "word/streams.h"
#include "word/sysops.h"

namespace {

using word::byte;

// Frame of openstream: header, name, id, pathvar, then the device prefix, which may be as
// long as the name.
constexpr int prefix_first = 6;
constexpr int prefix_words = 64;

Word open_console(const Frame<prefix_first + prefix_words>& F, Word s, Word id)
{
    Word* w = word::at(s);
    Word buf = F.callg(slot::allocvec, scb::block_bytes / 4 - 1);
    if (buf == 0) {
        F.callg(slot::freevec, s);
        return 0;
    }
    w[scb::type] = scb::typecon;
    w[scb::buf] = buf;
    w[scb::buflimit] = scb::block_bytes;
    // A closed console stream must not stay in the root node, where the next opening of
    // "*" would hand out its freed scb; conclosefn forgets it and frees its buffer.
    w[scb::closefn] = word::procedure_value(dlib::conclosefn);
    Word* root = word::at(G(slot::rootnode));
    if (id == scb::idin) {
        w[scb::readfn] = word::procedure_value(dlib::conreadfn);
        root[scb::rootnode_console_in] = s;
        return s;
    }
    if (id == scb::idout) {
        w[scb::wrfn] = word::procedure_value(dlib::conwrfn);
        root[scb::rootnode_console_out] = s;
        return s;
    }
    F.callg(slot::freevec, buf);
    F.callg(slot::freevec, s);
    return 0;
}

Word openstream(Word* P, Word name, Word id)
{
    Frame<prefix_first + prefix_words> F(P);
    Word pathvar = F[5];
    bool console = F.callg(slot::cmpstr, name, "*"_ps) == 0;
    if (console) {
        const Word* root = word::at(G(slot::rootnode));
        if (id == scb::idin && root[scb::rootnode_console_in] != 0) return root[scb::rootnode_console_in];
        if (id == scb::idout && root[scb::rootnode_console_out] != 0) return root[scb::rootnode_console_out];
    }
    Word s = F.callg(slot::allocvec, scb::upb);
    if (s == 0) return 0;
    Word* w = word::at(s);
    for (int i = 0; i <= scb::upb; ++i) w[i] = 0;
    w[scb::id] = id;
    if (console) return open_console(F, s, id);

    Word prefix = F.address(prefix_first);
    F.callg(slot::cutprefix, prefix, ':', name, 1);
    if (F.callg(slot::cmpstr, prefix, "NIL"_ps) == 0) {
        w[scb::wrfn] = word::procedure_value(dlib::nilwrfn);
        w[scb::closefn] = word::procedure_value(dlib::nilclosefn);
        return s;
    }
    if (F.callg(slot::cmpstr, prefix, "TCP"_ps) == 0 || F.callg(slot::cmpstr, prefix, "NET"_ps) == 0) {
        F.callg(slot::conwritefmt, "TCP connections not yet available\n"_ps);
        F.callg(slot::freevec, s);
        return 0;
    }
    Word opened = FALSE;
    if (id == scb::idin) opened = F.call(dlib::fileopenin, s, name, pathvar);
    if (id == scb::idout) opened = F.call(dlib::fileopenout, s, name);
    if (id == scb::idinout) opened = F.call(dlib::fileopeninout, s, name);
    // A stream the end of the run could not find would lose what is left in its buffer.
    if (opened != FALSE && disc_stream_opened(s) == FALSE) {
        F.callg(slot::sys, op::closefile, w[scb::handle]);
        F.callg(slot::freevec, w[scb::buf]);
        G(slot::result2) = dlib::no_buffer;
        opened = FALSE;
    }
    if (opened != FALSE) return s;
    F.callg(slot::freevec, s);
    return 0;
}

Word getremipaddr(Word* P, Word, Word)
{
    Frame<4> F(P);
    F.callg(slot::conwritefmt, "DLIB: getremipaddr not yet available\n"_ps);
    return 0;
}

const SlotBinding procedures[] = {
    {slot::openstream, openstream},
    {slot::getremipaddr, getremipaddr},
};

}  // namespace

Word dlib::isrelname(Word* P, Word name, Word)
{
    Frame<4> F(P);
    Word n = word::length(name);
    if (n == 0) return TRUE;
    if (byte(name, 1) == '/' || byte(name, 1) == '\\') return FALSE;
    for (Word i = 1; i <= n; ++i)
        if (byte(name, i) == ':') return FALSE;
    return TRUE;
}

// A prefix and name that together exceed the buffer are refused rather than cut short:
// a shortened name would open some other file.
Word dlib::fullname(Word* P, Word name, Word buf)
{
    Frame<5> F(P);
    Word prefix = G(slot::dirprefix);
    Word n = 0;
    if (prefix != 0 && F.call(isrelname, name) != FALSE) {
        Word l = word::length(prefix);
        if (l > 0 && (byte(prefix, l) == '/' || byte(prefix, l) == ':')) l -= 1;
        if (l != 0) {
            if (l + 1 > fullname_chars) return FALSE;
            for (Word i = 1; i <= l; ++i) byte(buf, ++n) = byte(prefix, i);
            byte(buf, ++n) = '/';
        }
    }
    Word m = word::length(name);
    if (n + m > fullname_chars) return FALSE;
    for (Word i = 1; i <= m; ++i) byte(buf, ++n) = byte(name, i);
    byte(buf, 0) = static_cast<unsigned char>(n);
    for (Word i = 1; i <= n; ++i)
        if (byte(buf, i) == ':') byte(buf, i) = '/';
    return TRUE;
}

const SlotTable dlib::openstream_table = procedures;
