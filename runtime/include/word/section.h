// SPDX-License-Identifier: MIT
// Sections and their initialisers.
//
// Each file of a section ends with a table of the global procedures it defines and their
// slots; the section's initialiser walks those tables and stores each procedure value into
// its slot. A later store replaces an earlier one, which is how a program section can
// replace a library procedure.
#pragma once

#include <initializer_list>
#include <span>

#include "word/call.h"

struct SlotBinding {
    int slot;
    ProcEntry entry;
};

using SlotTable = std::span<const SlotBinding>;

inline void bind_slots(Word* globals, SlotTable table)
{
    for (const SlotBinding& b : table) globals[b.slot] = word::procedure_value(b.entry);
}

inline void bind_slots(Word* globals, std::initializer_list<SlotTable> tables)
{
    for (SlotTable t : tables) bind_slots(globals, t);
}

extern "C" {
// The initialisers of the library sections.
void BLIB(Word* globals);
void DLIB(Word* globals);

// The section-table module of each program provides these.
extern const Word gvecupb;
extern const Word stackupb;
void initsections(Word* globals);
}

// Every file of a program compiled without optimisation records it here, whatever the
// library was built with: the host frames of unoptimised code are several times larger,
// and createco then gives each coroutine the machine stack they need (weak, since every
// such file defines it).
#ifndef __OPTIMIZE__
extern "C" {
[[gnu::weak]] extern const Word rt_program_unoptimised = 1;
}
#endif

// The section-table module of a program of one section of its own, `section`, whose
// procedures are the table `procedures`, with the usual sizes: BLIB, then the program's
// section, then DLIB. A program with more sections or other sizes writes these out.
#define WORD_ONE_SECTION_PROGRAM(section, procedures)                      \
    extern "C" {                                                           \
    const Word gvecupb = 1000;                                             \
    const Word stackupb = 10000;                                           \
    void section(Word* G) { bind_slots(G, SlotTable(procedures)); }       \
    void initsections(Word* G)                                             \
    {                                                                      \
        BLIB(G);                                                           \
        section(G);                                                        \
        DLIB(G);                                                           \
    }                                                                      \
    }
