// SPDX-License-Identifier: MIT
// Leaves disc streams open at the end of the run, with bytes still in their buffers. The
// first argument is a directory: "hello" gets "hello 42\n"; "order" is opened for output
// twice, and the stream opened first writes "first", the second "second!!", so the file
// shows which one reached it last; "in" (which must exist) is left open for reading. A
// second argument "f" ends the run with finish instead of a return.
#include <string>

#include "word/packed.h"
#include "word/section.h"
#include "word/slots.h"
#include "word/sysops.h"

namespace {

constexpr int name_first = 6;
constexpr int name_words = 64;
using UnclosedFrame = Frame<name_first + name_words>;

Word name_in(const UnclosedFrame& F, const std::string& dir, const char* file)
{
    const std::string text = dir + "/" + file;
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

// Opens and writes the streams; true if the run is to end with finish. Its host strings
// are gone before then, since finish does not come back.
bool leave_streams_open(const UnclosedFrame& F)
{
    Word arguments = F.callg(slot::sys, op::getparms);
    std::string args(reinterpret_cast<const char*>(&word::byte(arguments, 1)), word::length(arguments));
    std::string dir = args.substr(0, args.find(' '));
    bool by_finish = args.size() > dir.size() + 1 && args[dir.size() + 1] == 'f';

    F[4] = F.callg(slot::openout, name_in(F, dir, "hello"));
    if (F[4] != 0) write_to(F, F[4], "hello %n\n"_ps);
    F[4] = F.callg(slot::openout, name_in(F, dir, "order"));
    F[5] = F.callg(slot::openout, name_in(F, dir, "order"));
    if (F[4] != 0) write_to(F, F[4], "first"_ps);
    if (F[5] != 0) write_to(F, F[5], "second!!"_ps);
    F.callg(slot::openin, name_in(F, dir, "in"));
    F.callg(slot::writefmt, "streams left open\n"_ps);
    return by_finish;
}

Word progstart(Word* P, Word, Word)
{
    UnclosedFrame F(P);
    if (leave_streams_open(F)) F.callg(slot::finish, 0);
    return 0;
}

const SlotBinding procedures[] = {{slot::progstart, progstart}};

}  // namespace

WORD_ONE_SECTION_PROGRAM(unclosed_streams, procedures)
