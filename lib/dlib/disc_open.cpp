// SPDX-License-Identifier: MIT
// Opening disc files: the host file, the block buffer and the disc words of the scb.
#include "dlib_procedures.h"
#include "word/slots.h"
#include "word/streams.h"
#include "word/sysops.h"

namespace {

constexpr Word cannot_open = 100;
using dlib::no_buffer;

// Frame of the openers: header, scb, name, pathvar, then the full-name buffer.
constexpr int name_first = 6;
using OpenFrame = Frame<name_first + dlib::fullname_words>;

// Steps 1 and 2 of every opener: the host handle, or 0 with result2 100.
template <typename... A>
Word open_host_file(const OpenFrame& F, Word name, Word operation, A... more)
{
    Word full = F.address(name_first);
    if (F.call(dlib::fullname, name, full) == FALSE) {
        G(slot::result2) = cannot_open;
        return 0;
    }
    Word handle = F.callg(slot::sys, operation, full, more...);
    if (handle == 0) G(slot::result2) = cannot_open;
    return handle;
}

// The buffer has one word to spare beyond the block it holds.
Word block_buffer(const OpenFrame& F, Word handle)
{
    Word buf = F.callg(slot::allocvec, scb::block_bytes / 4);
    if (buf != 0) return buf;
    F.callg(slot::sys, op::closefile, handle);
    G(slot::result2) = no_buffer;
    return 0;
}

void set_disc_words(Word* w, Word handle, Word buf, ProcEntry readfn, ProcEntry wrfn)
{
    w[scb::type] = scb::typedisc;
    w[scb::buf] = buf;
    w[scb::readfn] = readfn ? word::procedure_value(readfn) : 0;
    w[scb::wrfn] = wrfn ? word::procedure_value(wrfn) : 0;
    w[scb::closefn] = word::procedure_value(dlib::fh0closefn);
    w[scb::handle] = handle;
    w[scb::buflimit] = scb::block_bytes;
    w[scb::written] = FALSE;
    w[scb::blocksize] = scb::block_bytes;
    w[scb::block] = 0;
    w[scb::pos] = 0;
    w[scb::end] = 0;
}

// A pipe or FIFO has no positions: the host refuses to move in it.
bool can_position(const OpenFrame& F, Word handle) { return F.callg(slot::sys, op::seekfile, handle, 0) != FALSE; }

// A file for reading: its length fixes the last block, and block 0 is read at once. A
// length the host cannot give in one word (a file of 2 GiB or more) is refused as a file
// that cannot be opened, since its blocks could not be reached. A pipe or FIFO has no
// length: for input it is read in order, as far as it goes (its last block is never
// known); it cannot be updated.
Word open_for_reading(const OpenFrame& F, Word s, Word handle, ProcEntry wrfn)
{
    Word size = F.callg(slot::sys, op::filelength, handle);
    bool sequential = size < 0 && wrfn == nullptr && !can_position(F, handle);
    if (size < 0 && !sequential) {
        F.callg(slot::sys, op::closefile, handle);
        G(slot::result2) = cannot_open;
        return FALSE;
    }
    Word buf = block_buffer(F, handle);
    if (buf == 0) return FALSE;
    Word* w = word::at(s);
    set_disc_words(w, handle, buf, sequential ? dlib::fh0pipereadfn : dlib::fh0readfn, wrfn);
    w[scb::lblock] = sequential ? 0 : size / scb::block_bytes;
    w[scb::lbytes] = sequential ? 0 : size % scb::block_bytes;
    F.call(dlib::fh0getbuf, s);
    return TRUE;
}

}  // namespace

Word dlib::fileopenin(Word* P, Word s, Word name)
{
    OpenFrame F(P);
    Word handle = open_host_file(F, name, op::openinput, F[5]);
    if (handle == 0) return FALSE;
    word::at(s)[scb::reserved] = 0;
    return open_for_reading(F, s, handle, nullptr);
}

Word dlib::fileopenout(Word* P, Word s, Word name)
{
    OpenFrame F(P);
    Word handle = open_host_file(F, name, op::openoutput);
    if (handle == 0) return FALSE;
    Word buf = block_buffer(F, handle);
    if (buf == 0) return FALSE;
    Word* w = word::at(s);
    w[scb::reserved] = 0;
    // Output to a pipe or FIFO goes out in order, each byte once.
    set_disc_words(w, handle, buf, nullptr, can_position(F, handle) ? fh0wrfn : fh0pipewrfn);
    w[scb::lblock] = 0;
    w[scb::lbytes] = 0;
    G(slot::result2) = 0;
    return TRUE;
}

Word dlib::fileopeninout(Word* P, Word s, Word name)
{
    OpenFrame F(P);
    Word handle = open_host_file(F, name, op::openupdate);
    if (handle == 0) return FALSE;
    return open_for_reading(F, s, handle, fh0wrfn);
}
