// SPDX-License-Identifier: MIT
// The tables of global procedures of BLIB's files; BLIB's initialiser walks them.
#pragma once

#include "word/section.h"

namespace blib {

extern const SlotTable start_table;
extern const SlotTable alloc_table;
extern const SlotTable strings_table;
extern const SlotTable chario_table;
extern const SlotTable selection_table;
extern const SlotTable format_table;
extern const SlotTable writers_table;
extern const SlotTable rdnumber_table;
extern const SlotTable messages_table;
extern const SlotTable openers_table;
extern const SlotTable coroutines_table;
extern const SlotTable arguments_table;
extern const SlotTable numbers_table;
extern const SlotTable records_table;
extern const SlotTable dates_table;
extern const SlotTable bits_table;
extern const SlotTable segments_table;

}  // namespace blib
