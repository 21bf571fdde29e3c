// SPDX-License-Identifier: MIT
// Writes formatted lines, an unfinished line overtaken by a diagnostic, a form feed and a
// silent escape byte to the console output stream.
#include "word/packed.h"
#include "word/section.h"
#include "word/slots.h"

namespace {

Word progstart(Word* P, Word, Word)
{
    Frame<4> F(P);
    F.callg(slot::writefmt, "one %n\n"_ps, 1);
    F.callg(slot::wrch, 'a');
    F.callg(slot::wrch, 'b');
    F.callg(slot::conwritefmt, "diag %s\n"_ps, "x"_ps);
    F.callg(slot::writefmt, "c\n"_ps);
    F.callg(slot::writefmt, "%i3|%x2|%t4|%p\\node\\nodes\\\n"_ps, 5, 255, "st"_ps, 3);
    F.callg(slot::wrnewpage);
    F.callg(slot::putbinch, 27);
    F.callg(slot::wrnewline);
    return 0;
}

const SlotBinding procedures[] = {{slot::progstart, progstart}};

}  // namespace

WORD_ONE_SECTION_PROGRAM(console_lines, procedures)
