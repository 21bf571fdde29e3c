// SPDX-License-Identifier: MIT
// State shared by the machine-level entries and the host unit. (The running coroutine's
// two limits, rt_word_limit and rt_machine_low, lie in the assembly file, side by side.)
#include "glue/machine.h"
#include "word/call.h"

extern "C" {
Word* rt_globals = nullptr;
void* rt_host_sp = nullptr;
void* rt_root_machine_top = nullptr;
}
