// SPDX-License-Identifier: MIT
// The coroutine control block: word 0 of every coroutine's stack vector, whose word address
// is the coroutine. Its frames start at costack.
#pragma once

#include "word/word.h"

namespace control_block {
enum : int { coframe = 0, coparent = 1, colink = 2, cobody = 3, cosize = 4, coresult = 5, costack = 6 };

// The root coroutine's coparent: neither 0, which would mark the root suspended and free to
// be called, nor a coroutine that cowait could return to.
constexpr Word root_parent = -1;
}
