// SPDX-License-Identifier: MIT
// The coroutine control block: word 0 of every coroutine's stack vector, whose word address
// is the coroutine. Its frames start at costack.
#pragma once

namespace control_block {
enum : int { coframe = 0, coparent = 1, colink = 2, cobody = 3, cosize = 4, coresult = 5, costack = 6 };
}
