// SPDX-License-Identifier: MIT
// Opens an output stream on the file its argument names, writes DDD into it, writes one
// line to the console and closes the stream: the file must then hold DDD and nothing else.
#include "word/packed.h"
#include "word/section.h"
#include "word/slots.h"
#include "word/sysops.h"

namespace {

Word progstart(Word* P, Word, Word)
{
    Frame<8> F(P);
    Word name = F.callg(slot::sys, op::getparms);
    Word console = F.callg(slot::outputstream);
    Word file = F.callg(slot::openout, name);
    if (file == 0) return 3;
    F.callg(slot::useoutput, file);
    F.callg(slot::writefmt, "DDD"_ps);
    F.callg(slot::useoutput, console);
    F.callg(slot::writefmt, "a line for the console\n"_ps);
    F.callg(slot::endstream, file);
    return 0;
}

const SlotBinding procedures[] = {{slot::progstart, progstart}};

}  // namespace

WORD_ONE_SECTION_PROGRAM(closed_streams, procedures)
