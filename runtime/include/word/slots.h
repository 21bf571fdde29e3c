// SPDX-License-Identifier: MIT
// The global vector's slot table: the one list of what every shared slot holds.
//
// Slots 0 and 2 to 123 are the same in every program; slot 1 and slots from 200 up belong
// to the program section (each program lists its own). A slot that nobody fills keeps its
// unset marker 0xEFEF0000 + n.
#pragma once

#include "word/word.h"

namespace slot {

enum : int {
    gvecupb = 0,
    progstart = 1,
    finish = 2,
    sys = 3,
    rootstart = 4,
    muldiv = 5,
    changeco = 6,
    currco = 7,
    cochain = 8,
    rootnode = 9,
    result2 = 10,
    retcode = 11,
    curin = 12,
    curout = 13,
    dirprefix = 14,

    // Coroutines
    framelevel = 15,
    framejump = 16,
    createco = 17,
    deleteco = 18,
    callco = 19,
    cowait = 20,
    resumeco = 21,
    spawncoargs = 22,
    spawnco = 23,

    // Segments, files and named variables
    bindseg = 24,
    removefile = 76,
    movefile = 77,
    fetchseg = 105,
    dropseg = 106,
    callseg = 107,
    definevar = 117,
    lookupvar = 118,

    // Allocation
    allocvec = 25,
    freevec = 27,
    freestring = 78,
    dupstring = 79,

    sysabort = 28,

    // Strings and characters
    packchars = 30,
    unpackchars = 31,
    gethalf = 32,
    puthalf = 33,
    upperch = 96,
    cmpch = 97,
    cmpstr = 98,
    copystr = 99,
    movebytes = 116,

    // Word, bit and random-number utilities
    randnum = 34,
    setrandseed = 35,
    markbit = 112,
    probebit = 113,
    movewords = 114,
    zerowords = 115,
    callcount = 121,

    // Character I/O
    congetch = 36,
    conputch = 37,
    getch = 38,
    getbinch = 39,
    ungetch = 40,
    wrch = 41,
    putbinch = 42,
    flushstream = 43,
    getwords = 44,
    putwords = 45,
    useinput = 56,
    useoutput = 57,
    inputstream = 58,
    outputstream = 59,
    closein = 60,
    closeout = 61,
    endstream = 62,
    intpending = 119,

    // Stream opening
    cutprefix = 47,
    openin = 48,
    openout = 49,
    openinout = 50,
    openrw = 51,
    openstream = 52,
    openinpath = 53,
    getremipaddr = 54,
    setaux = 55,

    // Disc positioning and records
    getpos = 63,
    point = 64,
    rewindfile = 65,
    appendstream = 66,
    skipwords = 67,
    setrecwords = 68,
    recordpoint = 69,
    whichrecord = 70,
    read_record = 71,
    put_record = 72,
    clearrecords = 122,

    // Formatted output
    rdnumber = 83,
    wrnewline = 84,
    wrdec = 85,
    wrnum = 86,
    wrhex = 87,
    wroct = 88,
    wrstr = 89,
    wrstrpad = 90,
    wrunsigned = 91,
    wrdeczero = 92,
    lookupmess = 93,
    writefmt = 94,
    conwritefmt = 95,
    wrnewpage = 120,

    // Argument parsing
    strtonum = 100,
    strdecval = 101,
    rdargs = 102,
    rdargitem = 103,
    findkey = 104,
    numberfits = 123,

    // Date and time
    datestrings = 108,
    datestamp = 109,
    stamptostr = 110,
    string_to_dat = 111,

    // First slot of the program section's own range.
    program_base = 200,
};

// The marker a slot holds until something stores into it.
constexpr Word unset_marker(int n) { return static_cast<Word>(0xEFEF0000u + static_cast<UWord>(n)); }

}  // namespace slot
