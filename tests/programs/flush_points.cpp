// SPDX-License-Identifier: MIT
// Writes console lines and then does what its first argument names, for the points where
// gathered console output must be written out:
//   "shell"           a line, the shell command "echo from the shell", a line;
//   "lines N"         N lines, then returns;
//   "lines N MARKER"  N lines, then creates the file MARKER and sleeps until a signal ends it;
//   "fault N"         N lines, then a call through an unset global;
//   "misuse N"        N lines, then a read of a released vector (the sanitizer build stops it);
//   "overflow N"      N lines, then a signed overflow (the sanitizer build stops it).
#include <string>

#include "word/packed.h"
#include "word/section.h"
#include "word/slots.h"
#include "word/sysops.h"

namespace {

constexpr Word unset_global = 900;

// A packed string of s in a vector of its own.
Word packed(const Frame<8>& F, const std::string& s)
{
    Word v = F.callg(slot::allocvec, static_cast<Word>(s.size() / 4 + 1));
    word::byte(v, 0) = static_cast<unsigned char>(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) word::byte(v, static_cast<Word>(i + 1)) = static_cast<unsigned char>(s[i]);
    return v;
}

Word progstart(Word* P, Word, Word)
{
    Frame<8> F(P);
    Word s = F.callg(slot::sys, op::getparms);
    std::string text(reinterpret_cast<const char*>(&word::byte(s, 1)), word::length(s));
    std::string words[3];
    for (std::size_t k = 0, at = 0; k < 3 && at <= text.size(); ++k) {
        std::size_t space = text.find(' ', at);
        words[k] = text.substr(at, space == std::string::npos ? std::string::npos : space - at);
        at = space == std::string::npos ? text.size() + 1 : space + 1;
    }
    const std::string& mode = words[0];
    if (mode == "shell") {
        F.callg(slot::writefmt, "before\n"_ps);
        F.callg(slot::sys, op::shellcommand, "echo from the shell"_ps);
        F.callg(slot::writefmt, "after\n"_ps);
        return 0;
    }
    Word lines = words[1].empty() ? 0 : std::stoi(words[1]);
    for (Word i = 1; i <= lines; ++i) F.callg(slot::writefmt, "line %n of the console\n"_ps, i);
    if (mode == "lines" && !words[2].empty()) {
        Word handle = F.callg(slot::sys, op::openoutput, packed(F, words[2]));
        F.callg(slot::sys, op::closefile, handle);
        for (;;) F.callg(slot::sys, op::sleepmicro, 1000000);
    }
    if (mode == "fault") F.callg(unset_global);
    if (mode == "overflow") F.callg(slot::writefmt, "%n\n"_ps, lines + (0x7fffffff - lines + 1));
    if (mode == "misuse") {
        Word v = F.callg(slot::allocvec, 4);
        F.callg(slot::freevec, v);
        F.callg(slot::writefmt, "%n\n"_ps, word::at(v)[1]);
    }
    return 0;
}

const SlotBinding procedures[] = {{slot::progstart, progstart}};

}  // namespace

WORD_ONE_SECTION_PROGRAM(flush_points, procedures)
