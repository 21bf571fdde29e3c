// SPDX-License-Identifier: MIT
// The library's reports on the host stack: the format interpreter writing through the
// console's procedures takes most of a small coroutine's machine stack, and a report must
// never be what overflows it.
#include "glue/machine.h"
#include "word/call.h"
#include "word/machine_entries.h"

#ifdef WORD_ASAN
// The sanitizer build's machine stacks are many times larger, and its moves between stacks
// are announced to the sanitizer; the report stays where it is.
extern "C" Word call_on_host_stack(Word* P, Word a1, ProcEntry fn) { return fn(P, a1, 0); }
#else
namespace {

// The frames a report may take on the host stack before the frame checks call it an
// overflow: many times what the library's own reports need.
constexpr std::uintptr_t host_stack_room = 64 * 1024;

}  // namespace

// Reached through call_on_host_stack, which has moved to the host stack. While the report
// runs there, the entries that move to the host stack stay where they are (rt_host_sp is
// null, as before callstart), so that they cannot land on the report's own frames, and the
// frame checks measure the host stack.
extern "C" Word call_on_host_stack_here(Word* P, Word a1, ProcEntry fn)
{
    void* const host = rt_host_sp;
    if (host == nullptr) return fn(P, a1, 0);
    char* const low = rt_machine_low;
    rt_host_sp = nullptr;
    rt_machine_low = static_cast<char*>(host) - host_stack_room;
    Word result = fn(P, a1, 0);
    rt_host_sp = host;
    rt_machine_low = low;
    return result;
}
#endif
