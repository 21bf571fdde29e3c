// SPDX-License-Identifier: MIT
// Leaves disc streams open at the end of the run, with bytes still in their buffers. The
// first argument is a directory: "hello" gets "hello 42\n"; "order" is opened for output
// twice, and the stream opened first writes "first", the second "second!!", so the file
// shows which one reached it last; "in" (which must exist) is left open for reading. The
// words after it:
//
//   f          end the run with finish instead of a return
//   rc=N       end it with the code N instead of 0
//   lose=F     first of all, leave a stream on file F with 100 bytes in its buffer (F a
//              full disc, or a file beyond a size limit, for one that cannot take them)
//   unclosable leave a stream on "unclosable" whose handle is closed behind its back, so
//              that closing its file fails
//   reuse      give the scb of a stream on "given-back" back with freevec, with bytes in
//              its buffer, and take the same vector again as a vector of the program's,
//              every word of it a word address that leads nowhere
//   stale      first of all, leave a stream on "stale" with bytes in its buffer and close
//              its handle with sys closefile, so that the next file opened takes it over
#include <unistd.h>

#include <string>

#include "word/packed.h"
#include "word/section.h"
#include "word/slots.h"
#include "word/streams.h"
#include "word/sysops.h"

namespace {

constexpr int name_first = 6;
constexpr int name_words = 64;
using UnclosedFrame = Frame<name_first + name_words>;
// A word address far beyond anything the run has.
constexpr Word nowhere = 0x7EEEEEEE;

Word packed(const UnclosedFrame& F, const std::string& text)
{
    Word s = F.address(name_first);
    word::byte(s, 0) = static_cast<unsigned char>(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) word::byte(s, static_cast<Word>(i) + 1) = static_cast<unsigned char>(text[i]);
    return s;
}

void write_to(const UnclosedFrame& F, Word s, Word text)
{
    Word console = G(slot::curout);
    F.callg(slot::useoutput, s);
    F.callg(slot::writefmt, text, 42);
    F.callg(slot::useoutput, console);
}

struct Ending {
    bool by_finish = false;
    Word code = 0;
};

// Opens and writes the streams, and says how the run is to end. Its host strings are gone
// before then, since finish does not come back.
Ending leave_streams_open(const UnclosedFrame& F)
{
    Word arguments = F.callg(slot::sys, op::getparms);
    std::string args(reinterpret_cast<const char*>(&word::byte(arguments, 1)), word::length(arguments));
    std::string dir = args.substr(0, args.find(' '));
    Ending ending;
    bool reuse = false, unclosable = false, stale = false;
    std::string lose;
    for (std::size_t at = dir.size(); at < args.size();) {
        std::size_t next = args.find(' ', at + 1);
        std::string word = args.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        if (word == "f") ending.by_finish = true;
        if (word.rfind("rc=", 0) == 0) ending.code = std::stoi(word.substr(3));
        if (word.rfind("lose=", 0) == 0) lose = word.substr(5);
        if (word == "reuse") reuse = true;
        if (word == "unclosable") unclosable = true;
        if (word == "stale") stale = true;
        at = next == std::string::npos ? args.size() : next;
    }

    if (stale) {
        Word s = F.callg(slot::openout, packed(F, dir + "/stale"));
        if (s != 0) write_to(F, s, "stale %n"_ps);
        if (s != 0) F.callg(slot::sys, op::closefile, word::at(s)[scb::handle]);
    }
    if (!lose.empty()) {
        Word s = F.callg(slot::openout, packed(F, lose));
        if (s != 0) write_to(F, s, "%n bytes that cannot be kept..........................................................\n"_ps);
    }
    F[4] = F.callg(slot::openout, packed(F, dir + "/hello"));
    if (F[4] != 0) write_to(F, F[4], "hello %n\n"_ps);
    F[4] = F.callg(slot::openout, packed(F, dir + "/order"));
    F[5] = F.callg(slot::openout, packed(F, dir + "/order"));
    if (F[4] != 0) write_to(F, F[4], "first"_ps);
    if (F[5] != 0) write_to(F, F[5], "second!!"_ps);
    Word unclosed = unclosable ? F.callg(slot::openout, packed(F, dir + "/unclosable")) : 0;
    if (reuse) {
        Word s = F.callg(slot::openout, packed(F, dir + "/given-back"));
        if (s != 0) write_to(F, s, "gone"_ps);
        F.callg(slot::freevec, s);
        Word v = F.callg(slot::allocvec, scb::upb);
        for (int i = 0; i <= scb::upb; ++i) word::at(v)[i] = nowhere;
        F.callg(slot::writefmt, v == s ? "the scb was taken again\n"_ps : "another vector\n"_ps);
    }
    F.callg(slot::openin, packed(F, dir + "/in"));
    if (unclosed != 0) ::close(word::at(unclosed)[scb::handle]);
    F.callg(slot::writefmt, "streams left open\n"_ps);
    return ending;
}

Word progstart(Word* P, Word, Word)
{
    UnclosedFrame F(P);
    Ending ending = leave_streams_open(F);
    if (ending.by_finish) F.callg(slot::finish, ending.code);
    return ending.code;
}

const SlotBinding procedures[] = {{slot::progstart, progstart}};

}  // namespace

WORD_ONE_SECTION_PROGRAM(unclosed_streams, procedures)
