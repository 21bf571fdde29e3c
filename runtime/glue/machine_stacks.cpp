// SPDX-License-Identifier: MIT
#include "glue/machine_stacks.h"

#include <sys/mman.h>
#include <unistd.h>

#include "glue/valgrind_requests.h"

namespace machine_stacks {

bool map_root(std::uint32_t** lowest, void** top)
{
    const std::size_t guard = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // With 4096-byte pages this maps 8388608 + 4096 bytes, so the guard page takes nothing from
    // root_bytes; MAP_NORESERVE sets no swap aside.
    void* p = mmap(nullptr, root_bytes + guard, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                   -1, 0);
    if (p == MAP_FAILED) return false;
    mprotect(p, guard, PROT_NONE);
    // fill_header stores the guard word at low, so low must lie above the PROT_NONE page.
    auto* low = reinterpret_cast<std::uint32_t*>(static_cast<char*>(p) + guard);
    *lowest = low;
    *top = static_cast<char*>(p) + guard + root_bytes;
    (void)VALGRIND_STACK_REGISTER(low, *top);
    return true;
}

}  // namespace machine_stacks
