// SPDX-License-Identifier: MIT
// The tables of global procedures of DLIB's files; DLIB's initialiser walks them.
#pragma once

#include "word/section.h"

namespace dlib {

extern const SlotTable openstream_table;
extern const SlotTable position_table;

}  // namespace dlib
