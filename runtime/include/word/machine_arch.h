// SPDX-License-Identifier: MIT
// What the shared code needs to know of the host architecture: the callee-saved registers
// a suspended coroutine's record holds (the machine-level entries, one assembly file per
// architecture, read them at fixed offsets), which of them brings the control block to
// coroutine_start, and the machine stack position in one instruction.
#pragma once

#include <cstdint>

namespace machine_arch {

#if defined(__x86_64__)
// r15, r14, r13, r12, rbx, rbp; rbx brings the control block.
constexpr int saved_registers = 6;
constexpr int start_register = 4;
#elif defined(__i386__)
// edi, esi, ebx, ebp; ebx brings the control block.
constexpr int saved_registers = 4;
constexpr int start_register = 2;
#else
#error "no machine-level entries for this architecture"
#endif

// The machine stack position less Margin, so that a frame's check against the guard word
// costs one instruction more than a check against a floor would.
template <std::uintptr_t Margin>
inline char* stack_position_less()
{
    char* p;
#if defined(__x86_64__)
    asm volatile("lea %c1(%%rsp), %0" : "=r"(p) : "i"(-static_cast<long>(Margin)));
#elif defined(__i386__)
    asm volatile("lea %c1(%%esp), %0" : "=r"(p) : "i"(-static_cast<long>(Margin)));
#endif
    return p;
}

}  // namespace machine_arch
