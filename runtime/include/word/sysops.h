// SPDX-License-Identifier: MIT
// Operation numbers of sys (global 3).
#pragma once

namespace op {

enum : int {
    sysabort_code = 0,  // not an operation: sysabort's call, answered as unknown
    keyrdch = 10,
    conwrch = 11,
    fileread = 12,
    filewrite = 13,
    openinput = 14,
    openoutput = 15,
    closefile = 16,
    erasefile = 17,
    retitlefile = 18,
    allocwords = 21,
    freewords = 22,
    hostmuldiv = 26,
    testinterrupt = 28,
    proctime = 30,
    filedate = 31,
    putprefix = 32,
    readprefix = 33,
    seekfile = 38,
    tellfile = 39,
    timeofday = 44,
    sleepmicro = 45,
    filelength = 46,
    openupdate = 47,
    peekword = 48,
    pokeword = 49,
    shellcommand = 50,
    processid = 51,
    dumpmemory = 52,
    callmachinecode = 53,
    datetime = 135,
    getcwdname = 136,
    getparms = 137,
};

}  // namespace op
