// SPDX-License-Identifier: MIT
// The console streams: the line reader with its own erasing, the line writer, and the
// close procedure that lets a closed console stream be opened afresh.
#include <initializer_list>

#include "dlib_procedures.h"
#include "word/machine_entries.h"
#include "word/slots.h"
#include "word/streams.h"
#include "word/sysops.h"

namespace {

constexpr Word backspace = 8;
constexpr Word space = 32;
constexpr Word newline = 10;
constexpr Word deletekey = 127;
constexpr Word end_of_input = -1;

inline unsigned char* buffer_of(const Word* scb) { return reinterpret_cast<unsigned char*>(word::at(scb[scb::buf])); }

}  // namespace

// The console is in character mode and keyrdch echoes each key, so erasing is done here:
// the echoed backspace is followed by a space and another backspace to blank the
// character, and a delete first steps back over its own echo.
Word dlib::conreadfn(Word* P, Word s, Word)
{
    Frame<4> F(P);
    Word* w = word::at(s);
    unsigned char* buf = buffer_of(w);
    Word n = 0;
    for (;;) {
        Word k = F.callg(slot::sys, op::keyrdch);
        if (k == deletekey) {
            for (Word c : {backspace, space, backspace, backspace}) F.callg(slot::sys, op::conwrch, c);
            k = backspace;
        }
        if (k == backspace) {
            if (n > 0) n -= 1;
            F.callg(slot::sys, op::conwrch, space);
            F.callg(slot::sys, op::conwrch, backspace);
            continue;
        }
        if (k == newline) {
            buf[n++] = static_cast<unsigned char>(newline);
            break;
        }
        if (k == end_of_input) {
            if (n > 0) break;
            G(slot::result2) = end_of_input;
            return FALSE;
        }
        buf[n++] = static_cast<unsigned char>(k);
        if (n >= scb::block_bytes) break;
    }
    w[scb::pos] = 0;
    w[scb::end] = n;
    return TRUE;
}

// One host call per line: the host translates each byte as conwrch does and flushes once.
Word dlib::conwrfn(Word* P, Word s, Word)
{
    Frame<4> F(P);
    Word* w = word::at(s);
    Word n = w[scb::pos];
    // A pos beyond the buffer (a damaged scb) must not send bytes that lie outside it.
    if (n > scb::block_bytes) n = scb::block_bytes;
    if (n > 0) console_write(w[scb::buf], n);
    w[scb::pos] = 0;
    w[scb::end] = 0;
    return TRUE;
}

// Bytes of an unfinished line are dropped, as for any stream without a write-back on close.
Word dlib::conclosefn(Word* P, Word s, Word)
{
    Frame<4> F(P);
    Word* root = word::at(G(slot::rootnode));
    for (int k : {scb::rootnode_console_in, scb::rootnode_console_out})
        if (root[k] == s) root[k] = 0;
    Word* w = word::at(s);
    F.callg(slot::freevec, w[scb::buf]);
    w[scb::buf] = 0;
    return TRUE;
}
