// SPDX-License-Identifier: MIT
// The global slots of the plexa section: its shared variables and its procedures.
#pragma once

#include "word/slots.h"

namespace plexa_slot {

enum : int {
    eventheap = slot::program_base,  // the event queue: positions 1..eventcount hold event records and their keys
    eventcount = 202,                // events in the queue
    workqueues = 203,                // word n: node n's work-queue word
    msgcount = 204,                  // messages whose processing has ended
    nodecount = 205,                 // nodes N, numbered 1 to N
    maxproctime = 206,               // each processing time is drawrandom(maxproctime)
    deadlineco = 207,                // the deadline coroutine, or 0
    messagecos = 208,                // word i: the message coroutine that started at node i, or 0
    randstate = 209,                 // the generator's 55 words of state
    randpos = 210,                   // the state word the next draw replaces
    randlagpos = 211,                // the state word the next draw adds to it
    simclock = 212,                  // current simulated time
    endtime = 213,                   // stop time
    traceflag = 214,                 // TRUE when trace lines are wanted

    seedrandom = 216,
    freerandom = 217,
    dumpevents = 218,
    addevent = 219,
    siftup = 220,
    siftdown = 221,
    takeevent = 222,
    sleepfor = 223,
    dumpqueue = 224,
    claimnode = 225,
    releasenode = 226,
    deadlinebody = 227,
    messagebody = 228,
};

}  // namespace plexa_slot
