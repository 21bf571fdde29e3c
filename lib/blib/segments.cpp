// SPDX-License-Identifier: MIT
// Segments run through sys, files deleted and renamed by name, and the list of named
// string variables in the root node.
#include "blib_tables.h"
#include "word/library_reports.h"
#include "word/packed.h"
#include "word/slots.h"
#include "word/sysops.h"

namespace {

constexpr Word loadseg_op = 23;
constexpr Word bindseg_op = 24;
constexpr Word unloadseg_op = 25;

// Root node word that holds the first entry of the variable list.
constexpr int varlist = 26;

// An entry of the variable list: link, the name's copy, the value's copy, then the copies.
constexpr int entry_link = 0;
constexpr int entry_name = 1;
constexpr int entry_value = 2;
constexpr int entry_strings = 3;

Word fetchseg(Word* P, Word name, Word)
{
    Frame<4> F(P);
    return F.callg(slot::sys, loadseg_op, name);
}

Word bindseg(Word* P, Word seg, Word)
{
    Frame<4> F(P);
    return F.callg(slot::sys, bindseg_op, seg);
}

Word dropseg(Word* P, Word seg, Word)
{
    Frame<4> F(P);
    return F.callg(slot::sys, unloadseg_op, seg);
}

// A host without the segment operations answers each with its own number, which is never
// a segment handle (word address 23 is no loaded segment) nor a binding: so that answer
// means that nothing was loaded or bound, and callseg never runs whatever global 1 held.
// A binding that leaves global 1 as it was gave the segment no main procedure: calling
// global 1 then would re-enter the calling program, so that is a failure too. A segment
// that was loaded but not bound is not unloaded, since its binding may have stored entries
// into the global vector that still refer to it.
Word callseg(Word* P, Word name, Word)
{
    Frame<8> F(P);
    Word seg = F.callg(slot::fetchseg, name);
    if (seg == loadseg_op) seg = 0;
    Word saved = G(slot::progstart);
    if (seg != 0) {
        Word bound = F.callg(slot::bindseg, seg);
        if (bound != 0 && bound != bindseg_op && G(slot::progstart) != saved) {
            Word result = F.callg(slot::progstart, F[4], F[5], F[6], F[7]);
            F.callg(slot::dropseg, seg);
            G(slot::progstart) = saved;
            return result;
        }
    }
    word::report_and_abort(F, abort_code::misuse, "BLIB: Unable to callseg %s seg=%n\n"_ps, name, seg);
    G(slot::progstart) = saved;
    return 0;
}

Word removefile(Word* P, Word name, Word)
{
    Frame<4> F(P);
    return F.callg(slot::sys, op::erasefile, name);
}

Word movefile(Word* P, Word from, Word to)
{
    Frame<5> F(P);
    return F.callg(slot::sys, op::retitlefile, from, to);
}

inline Word& varlist_head() { return word::at(G(slot::rootnode))[varlist]; }

// The name and the value may lie in the entry that this call replaces (a value that
// lookupvar handed out, say), so both are copied into the new entry before the old one is
// released, and the list takes the new entry only after that.
Word definevar(Word* P, Word name, Word value)
{
    Frame<5> F(P);
    Word entry = 0;
    if (value != 0) {
        Word name_words = word::length(name) / 4 + 1;
        Word value_words = word::length(value) / 4 + 1;
        entry = F.callg(slot::allocvec, entry_strings + name_words + value_words - 1);
        if (entry != 0) {
            Word* e = word::at(entry);
            Word name_copy = entry + entry_strings, value_copy = name_copy + name_words;
            for (Word i = 0; i < name_words; ++i) word::at(name_copy)[i] = word::at(name)[i];
            for (Word i = 0; i < value_words; ++i) word::at(value_copy)[i] = word::at(value)[i];
            e[entry_name] = name_copy;
            e[entry_value] = value_copy;
        }
    }
    for (Word* link = &varlist_head(); *link != 0; link = &word::at(*link)[entry_link]) {
        Word old = *link;
        if (F.callg(slot::cmpstr, word::at(old)[entry_name], name) == 0) {
            *link = word::at(old)[entry_link];
            F.callg(slot::freevec, old);
            break;
        }
    }
    if (entry == 0) return 0;
    word::at(entry)[entry_link] = varlist_head();
    varlist_head() = entry;
    return entry;
}

Word lookupvar(Word* P, Word name, Word)
{
    Frame<4> F(P);
    for (Word entry = varlist_head(); entry != 0; entry = word::at(entry)[entry_link])
        if (F.callg(slot::cmpstr, word::at(entry)[entry_name], name) == 0) return word::at(entry)[entry_value];
    return 0;
}

const SlotBinding procedures[] = {
    {slot::fetchseg, fetchseg},     {slot::bindseg, bindseg},       {slot::dropseg, dropseg},
    {slot::callseg, callseg},       {slot::removefile, removefile}, {slot::movefile, movefile},
    {slot::definevar, definevar},   {slot::lookupvar, lookupvar},
};

}  // namespace

const SlotTable blib::segments_table = procedures;
