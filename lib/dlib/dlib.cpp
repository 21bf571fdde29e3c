// SPDX-License-Identifier: MIT
// DLIB, the device and stream library section: its initialiser. It runs last, so its
// entries win over those of BLIB and the program section.
#include "dlib_tables.h"

extern "C" void DLIB(Word* G)
{
    using namespace dlib;
    bind_slots(G, {openstream_table, position_table});
}
