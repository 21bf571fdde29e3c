// SPDX-License-Identifier: MIT
// Host variables of the start-up that the dispatcher reads.
#pragma once

#include "word/word.h"

namespace host {

// 1 when standard input is a terminal (the answer of init_keyb), else 0.
extern int ttyinp;
// Word address of the argument string.
extern Word parms;

}  // namespace host
