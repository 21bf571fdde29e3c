// SPDX-License-Identifier: MIT
// BLIB, the standard library section: its initialiser.
#include "blib_tables.h"

// Hands the global vector G and the library's tables of slot and procedure pairs to one binding
// call, so that calls made through a slot, as spawnco makes to createco, can reach them.
extern "C" void BLIB(Word* G)
{
    using namespace blib;
    // A new table must be added here as well as declared in the header; defining it alone binds
    // nothing.
    bind_slots(G, {
                      start_table,
                      alloc_table,
                      strings_table,
                      chario_table,
                      selection_table,
                      format_table,
                      writers_table,
                      rdnumber_table,
                      messages_table,
                      openers_table,
                      coroutines_table,
                      arguments_table,
                      numbers_table,
                      records_table,
                      dates_table,
                      bits_table,
                      segments_table,
                  });
}
