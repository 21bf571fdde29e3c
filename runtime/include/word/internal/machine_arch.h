// SPDX-License-Identifier: MIT
// Not interface: the runtime's own, installed only because the inline code of the headers in
// word/ needs it. A program includes those, never this one.
//
// What the shared code needs to know of the host architecture: how many callee-saved
// registers the machine header of a suspended coroutine holds (where each lies is named in
// runtime/glue/machine_layout.h, with the rest of the records the assembly reads), the room
// a code point takes, the machine stack position in one instruction, and where a fatal
// report runs.
#pragma once

#include <cstdint>

#include "word/sanitizer.h"

namespace machine_arch {

#if defined(__x86_64__)
// r15, r14, r13, r12, rbx, rbp.
constexpr int saved_registers = 6;
#elif defined(__i386__)
// edi, esi, ebx, ebp.
constexpr int saved_registers = 4;
#elif defined(__aarch64__)
// x19-x24, as many as x86-64's header holds. The rest of the record (x25-x30, d8-d15,
// FPCR) lies on the coroutine's machine stack.
constexpr int saved_registers = 6;
#else
#error "no machine-level entries for this architecture"
#endif

// A code point's machine context takes code_point_context_words words (code_points.h);
// callmachinecode fills the rest of its page with trap_byte.
#if defined(__aarch64__)
constexpr unsigned char trap_byte = 0x00;  // 0x00000000 is udf #0, permanently undefined
constexpr int code_point_context_words = 42;
#else
constexpr unsigned char trap_byte = 0xCC;  // int3
constexpr int code_point_context_words = 16;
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
#elif defined(__aarch64__)
    if constexpr (Margin < 4096)
        asm volatile("sub %0, sp, %1" : "=r"(p) : "I"(Margin));
    else {
        asm volatile("mov %0, sp" : "=r"(p));
        p -= Margin;
    }
#endif
    return p;
}

}  // namespace machine_arch

// The fatal reports run on the host stack (rt_report_on_host_stack, in the assembly file),
// which always has room, so that the margin kept above the guard word need only hold the
// frames that run before a procedure's check (stack_limits.h); AArch64, whose host
// frames are the largest (a tracing run of plexa takes about 690 bytes of a small
// coroutine's 1024 where x86-64 takes 550), needs that most. The sanitizer build, whose
// machine stacks and margin are many times larger, reports where it stands.
// On 32-bit x86 the switch takes its first three arguments in eax, edx and ecx and is
// bound within the program, so that the transfers' three stack words fit in their caller's
// and the switch is a tail call: the coroutine then resumes in the procedure that called
// the transfer, with no `ret` that the return predictor, left with the other coroutine's
// call, would mispredict at every switch.
#if defined(__i386__)
#define WORD_SWITCH_CONVENTION [[gnu::regparm(3), gnu::visibility("hidden")]]
#else
#define WORD_SWITCH_CONVENTION
#endif

#if !defined(WORD_ASAN)
#define WORD_REPORTS_ON_HOST_STACK 1
extern "C" [[noreturn]] void rt_report_on_host_stack(void (*report)(const char*, long, const char*, long),
                                                     const char* what, long n1, const char* middle, long n2);
#else
#define WORD_REPORTS_ON_HOST_STACK 0
#endif
