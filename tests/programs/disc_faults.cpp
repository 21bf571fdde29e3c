// SPDX-License-Identifier: MIT
// Every operation of a disc stream on a file that fails under it, saying what each answered:
//
//   full-out F, full-inout F   F a full disc (/dev/full): every write fails
//   unreadable-in F, unreadable-inout F
//                              F a file of at least two blocks; once opened, its handle is
//                              made write-only, so every later read fails
//   unwritable-out F           once opened, the handle is made read-only
//   refused F                  F a file that cannot be opened at all (in a directory
//                              that does not exist, or a directory itself)
//   records-full F, records-unreadable F
//                              the record operations on an inout stream of F, as above
//
// The stream operations are the library's; only the handle is changed behind its back.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "word/packed.h"
#include "word/section.h"
#include "word/slots.h"
#include "word/streams.h"
#include "word/sysops.h"

namespace {

constexpr int name_first = 8;
constexpr int name_words = 64;
constexpr int posv_first = name_first + name_words;
using FaultFrame = Frame<posv_first + 2>;

Word packed(const FaultFrame& F, const std::string& text)
{
    Word s = F.address(name_first);
    word::byte(s, 0) = static_cast<unsigned char>(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) word::byte(s, static_cast<Word>(i) + 1) = static_cast<unsigned char>(text[i]);
    return s;
}

Word open_stream(const FaultFrame& F, int opener, const std::string& name)
{
    G(slot::result2) = 0;
    Word s = F.callg(opener, packed(F, name));
    if (s == 0)
        F.callg(slot::writefmt, "open %s: 0, result2 %n\n"_ps, packed(F, name), G(slot::result2));
    else
        F.callg(slot::writefmt, "open: a stream\n"_ps);
    return s;
}

// The stream's handle now names the same file opened with `flags` instead.
void reopen_handle(Word s, const std::string& name, int flags)
{
    int fd = word::at(s)[scb::handle];
    int other = ::open(name.c_str(), flags);
    dup2(other, fd);
    ::close(other);
}

void read_all(const FaultFrame& F, Word s)
{
    Word in = G(slot::curin);
    F.callg(slot::useinput, s);
    Word count = 0;
    // A stream that never comes to its end would be a fault of its own: stop well after.
    while (count < 1000000 && F.callg(slot::getch) >= 0) ++count;
    F.callg(slot::useinput, in);
    F.callg(slot::writefmt, "read %n bytes, result2 %n\n"_ps, count, G(slot::result2));
}

void write_bytes(const FaultFrame& F, Word s, Word n)
{
    Word out = G(slot::curout);
    F.callg(slot::useoutput, s);
    Word refused = 0;
    for (Word i = 0; i < n; ++i)
        if (F.callg(slot::wrch, 'a' + i % 26) == FALSE) ++refused;
    F.callg(slot::useoutput, out);
    F.callg(slot::writefmt, "wrote %n bytes, %n refused\n"_ps, n, refused);
}

void positions(const FaultFrame& F, Word s)
{
    Word posv = F.address(posv_first);
    Word got = F.callg(slot::getpos, s, posv);
    F.callg(slot::writefmt, "getpos %n: (%n,%n)\n"_ps, got, word::at(posv)[0], word::at(posv)[1]);
    word::at(posv)[0] = 0;
    word::at(posv)[1] = 5;
    F.callg(slot::writefmt, "point (0,5) %n\n"_ps, F.callg(slot::point, s, posv));
    read_all(F, s);
}

// Records of 1024 bytes: written, read back, cleared, and the stream moved by them.
void records(const FaultFrame& F, Word s)
{
    Word v = F.callg(slot::allocvec, 255);
    for (Word i = 0; i <= 255; ++i) word::at(v)[i] = i;
    F.callg(slot::setrecwords, s, 256);
    Word put = 0;
    for (Word r = 0; r < 10; ++r) put += F.callg(slot::put_record, v, r, s) != FALSE;
    F.callg(slot::writefmt, "put.record: %n of 10\n"_ps, put);
    Word got = 0;
    for (Word r = 0; r < 10; ++r) got += F.callg(slot::read_record, v, r, s) != FALSE;
    F.callg(slot::writefmt, "read.record: %n of 10\n"_ps, got);
    Word reached = F.callg(slot::recordpoint, s, 3);
    F.callg(slot::writefmt, "recordpoint 3: %n, whichrecord %n\n"_ps, reached, F.callg(slot::whichrecord, s));
    F.callg(slot::writefmt, "clearrecords 6: %n\n"_ps, F.callg(slot::clearrecords, s, 6));
    F.callg(slot::writefmt, "rewindfile: %n\n"_ps, F.callg(slot::rewindfile, s));
    F.callg(slot::writefmt, "appendstream: %n\n"_ps, F.callg(slot::appendstream, s));
    F.callg(slot::freevec, v);
}

void close_stream(const FaultFrame& F, Word s)
{
    F.callg(slot::endstream, s);
    F.callg(slot::writefmt, "closed\n"_ps);
}

Word progstart(Word* P, Word, Word)
{
    FaultFrame F(P);
    Word arguments = F.callg(slot::sys, op::getparms);
    std::string text(reinterpret_cast<const char*>(&word::byte(arguments, 1)), word::length(arguments));
    std::string mode = text.substr(0, text.find(' '));
    std::string name = text.substr(text.find(' ') + 1);

    if (mode == "full-out") {
        Word s = open_stream(F, slot::openout, name);
        if (s == 0) return 1;
        write_bytes(F, s, 10000);
        close_stream(F, s);
    } else if (mode == "full-inout") {
        Word s = open_stream(F, slot::openinout, name);
        if (s == 0) return 1;
        read_all(F, s);
        write_bytes(F, s, 5000);
        positions(F, s);
        close_stream(F, s);
    } else if (mode == "unreadable-in" || mode == "unreadable-inout") {
        Word s = open_stream(F, mode == "unreadable-in" ? slot::openin : slot::openinout, name);
        if (s == 0) return 1;
        reopen_handle(s, name, O_WRONLY);
        read_all(F, s);
        if (mode == "unreadable-inout") write_bytes(F, s, 100);
        positions(F, s);
        close_stream(F, s);
    } else if (mode == "unwritable-out") {
        Word s = open_stream(F, slot::openout, name);
        if (s == 0) return 1;
        reopen_handle(s, name, O_RDONLY);
        write_bytes(F, s, 5000);
        close_stream(F, s);
    } else if (mode == "records-full" || mode == "records-unreadable") {
        Word s = open_stream(F, slot::openinout, name);
        if (s == 0) return 1;
        if (mode == "records-unreadable") reopen_handle(s, name, O_WRONLY);
        records(F, s);
        close_stream(F, s);
    } else if (mode == "refused") {
        for (int opener : {slot::openin, slot::openout, slot::openinout}) {
            Word s = open_stream(F, opener, name);
            if (s != 0) close_stream(F, s);
        }
    }
    return 0;
}

const SlotBinding procedures[] = {{slot::progstart, progstart}};

}  // namespace

WORD_ONE_SECTION_PROGRAM(disc_faults, procedures)
