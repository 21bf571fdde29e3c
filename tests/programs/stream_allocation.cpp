// SPDX-License-Identifier: MIT
// Opens a stream of every kind, uses it and closes it, and says how each opening went:
// the console streams (closed first, then opened afresh), NIL in every direction, and disc
// streams for input, output and both. The argument is a directory holding a file "in";
// "out" and "inout" are made there. Everything is said straight to the console with
// conwritefmt, since the console streams themselves are among those opened.
#include <string>

#include "word/packed.h"
#include "word/section.h"
#include "word/slots.h"
#include "word/sysops.h"

namespace {

constexpr int names_first = 8;
constexpr int name_words = 64;
constexpr int frame_words = names_first + 3 * name_words;
// What result2 holds before each opening, so that "left unchanged" can be seen.
constexpr Word unchanged = 7777;

using StreamsFrame = Frame<frame_words>;

Word make_name(const StreamsFrame& F, int k, const std::string& text)
{
    Word s = F.address(names_first + k * name_words);
    word::byte(s, 0) = static_cast<unsigned char>(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) word::byte(s, static_cast<Word>(i) + 1) = static_cast<unsigned char>(text[i]);
    return s;
}

Word open_and_report(const StreamsFrame& F, int opener, Word name, Word what)
{
    G(slot::result2) = unchanged;
    Word s = F.callg(opener, name);
    if (s != 0)
        F.callg(slot::conwritefmt, "%s: opened\n"_ps, what);
    else
        F.callg(slot::conwritefmt, "%s: refused, result2 %n\n"_ps, what, G(slot::result2));
    return s;
}

Word progstart(Word* P, Word, Word)
{
    StreamsFrame F(P);
    Word arguments = F.callg(slot::sys, op::getparms);
    std::string dir(reinterpret_cast<const char*>(&word::byte(arguments, 1)), word::length(arguments));

    F.callg(slot::endstream, G(slot::curout));
    F.callg(slot::endstream, G(slot::curin));
    F[4] = open_and_report(F, slot::openout, "*"_ps, "console out"_ps);
    F.callg(slot::useoutput, F[4]);
    F[5] = open_and_report(F, slot::openin, "*"_ps, "console in"_ps);
    F.callg(slot::useinput, F[5]);

    const struct {
        int opener;
        Word name, what;
    } nil[] = {{slot::openin, "NIL:"_ps, "NIL in"_ps},
               {slot::openout, "nil"_ps, "NIL out"_ps},
               {slot::openinout, "Nil:x"_ps, "NIL inout"_ps}};
    for (const auto& n : nil) F.callg(slot::endstream, open_and_report(F, n.opener, n.name, n.what));

    Word s = open_and_report(F, slot::openin, make_name(F, 0, dir + "/in"), "disc in"_ps);
    if (s != 0) {
        F.callg(slot::useinput, s);
        Word count = 0;
        while (F.callg(slot::getch) >= 0) ++count;
        F.callg(slot::conwritefmt, "read %n bytes\n"_ps, count);
        F.callg(slot::endstream, s);
        F.callg(slot::useinput, F[5]);
    }
    const struct {
        int opener;
        const char* file;
        Word what;
    } writers[] = {{slot::openout, "/out", "disc out"_ps}, {slot::openinout, "/inout", "disc inout"_ps}};
    for (const auto& w : writers) {
        s = open_and_report(F, w.opener, make_name(F, 1, dir + w.file), w.what);
        if (s == 0) continue;
        F.callg(slot::useoutput, s);
        F.callg(slot::writefmt, "written through %s\n"_ps, w.what);
        F.callg(slot::endstream, s);
        F.callg(slot::useoutput, F[4]);
    }
    return 0;
}

const SlotBinding procedures[] = {{slot::progstart, progstart}};

}  // namespace

WORD_ONE_SECTION_PROGRAM(stream_allocation, procedures)
