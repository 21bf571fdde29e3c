// SPDX-License-Identifier: MIT
// The root start-up routine, finish, sysabort and BLIB's own muldiv.
#include "blib_tables.h"
#include "word/control_block.h"
#include "word/machine_entries.h"
#include "word/packed.h"
#include "word/slots.h"
#include "word/streams.h"
#include "word/sysops.h"

namespace {

using namespace control_block;

// Frame of rootstart: header and argument (words 0 to 4), the root node (words 5 to 55),
// then the frame of progstart.
constexpr int root_node_first = 5;
constexpr int root_node_upb = 50;
// The run's result when the console streams cannot be opened, as for any other start-up
// allocation failure.
constexpr Word console_failure = 20;

// The end of the run: what is still in the console output buffer (a last line without a
// newline) is written out rather than lost, and both console streams are closed, so the run
// gives back everything it took.
template <int N>
void close_console(const Frame<N>& F)
{
    Word root_node = G(slot::rootnode);
    Word out = word::at(root_node)[scb::rootnode_console_out];
    Word in = word::at(root_node)[scb::rootnode_console_in];
    if (out != 0) {
        F.callg(slot::flushstream, out);
        F.callg(slot::endstream, out);
    }
    if (in != 0) F.callg(slot::endstream, in);
}

// Disc streams a program leaves open are closed after the console, oldest first, so the
// bytes still in their buffers reach their files instead of being lost. The host keeps
// the list, so an scb the program gave back and reused is not taken for a stream.
template <int N>
void close_disc_streams(const Frame<N>& F)
{
    for (Word s; (s = disc_stream_left_open()) != 0;) F.callg(slot::endstream, s);
}

// Everything the run still holds open, in the order the end of the run closes it.
template <int N>
void close_streams(const Frame<N>& F)
{
    close_console(F);
    close_disc_streams(F);
}

Word rootstart(Word* P, Word size, Word)
{
    Frame<root_node_first + root_node_upb + 1> F(P);
    // The root node lives in this frame, so it lasts for the run.
    G(slot::rootnode) = F.address(root_node_first);
    for (int i = 0; i <= root_node_upb; ++i) F[root_node_first + i] = 0;
    G(slot::dirprefix) = 0;
    // The console becomes the current output and input. A program without them could
    // report nothing, so a console that cannot be opened ends the run at once.
    F.callg(slot::useoutput, F.callg(slot::openout, "*"_ps));
    F.callg(slot::useinput, F.callg(slot::openin, "*"_ps));
    if (G(slot::curout) == 0 || G(slot::curin) == 0) {
        F.callg(slot::conwritefmt, "BLIB: rootstart: no memory for the console streams\n"_ps);
        close_console(F);
        return console_failure;
    }
    // The root coroutine's control block lies just below this frame, which callstart made
    // the first of the root stack.
    Word* root = P - costack;
    G(slot::currco) = G(slot::cochain) = word::address_of(root);
    root[coframe] = 0;
    root[coparent] = root_parent;
    root[colink] = 0;
    root[cobody] = G(slot::rootstart);
    root[cosize] = size;
    root[coresult] = 0;
    // The program's run, then the end of it.
    Word rc = F.callg(slot::progstart, 0);
    close_streams(F);
    return rc;
}

// In the root coroutine there is no parent for cowait to return to: finish ends the run
// with the code given, as a return from progstart would.
Word finish(Word* P, Word code, Word)
{
    Frame<4> F(P);
    G(slot::retcode) = code;
    if (word::at(G(slot::currco))[coparent] == root_parent) {
        close_streams(F);
        leaveworld(code);
    }
    return F.callg(slot::cowait, code);
}

Word sysabort(Word* P, Word code, Word)
{
    Frame<4> F(P);
    return F.callg(slot::sys, op::sysabort_code, code);
}

// BLIB's muldiv(a, b, c): the host's double-length a * b / c, remainder in result2. The
// section stores it like any of its procedures; callstart then replaces it with the
// machine-level muldiv before any word-level code runs.
Word muldiv(Word* P, Word a, Word b)
{
    Frame<6> F(P);
    return F.callg(slot::sys, op::hostmuldiv, a, b, F[5]);
}

const SlotBinding procedures[] = {
    {slot::rootstart, rootstart},
    {slot::muldiv, muldiv},
    {slot::finish, finish},
    {slot::sysabort, sysabort},
};

}  // namespace

const SlotTable blib::start_table = procedures;
