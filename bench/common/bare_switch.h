// SPDX-License-Identifier: MIT
/* The bare switch of bare_switch_x86_64.S and bare_switch_i386.S, for the C and C++ floors
 * of the benchmarks, and the record that starts a fresh stack on it. */
#ifndef BENCH_BARE_SWITCH_H
#define BENCH_BARE_SWITCH_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

intptr_t bare_switch(void **save_sp, void *load_sp, intptr_t value);
intptr_t bare_switch_fp(void **save_sp, void *load_sp, intptr_t value);
void bare_start(void);

/* The record of bare_switch: the preserved registers from the lowest address up, then the
 * resume address; bare_switch_fp's has the two control words in 8 bytes below them. The
 * entry function sits in the slot of a register that bare_start reads. */
#if defined(__x86_64__)
enum { BARE_SAVED = 6, BARE_ENTRY_SLOT = 4 }; /* r15 r14 r13 r12 rbx rbp */
#elif defined(__i386__)
enum { BARE_SAVED = 4, BARE_ENTRY_SLOT = 2 }; /* edi esi ebx ebp */
#else
#error "bench: no bare switch for this architecture"
#endif

/* Lays out, at the top of the given stack, the record that the switch (bare_switch_fp when
 * keep_fp, else bare_switch) continues as a call of entry(value), and answers the position
 * to load. The record ends at a 16-byte boundary, so that bare_start's call finds the stack
 * aligned as the convention wants; the floating-point control words are the caller's. entry
 * never returns: a stack has nothing to go back to. */
static inline void *bare_fresh(void *stack, size_t bytes, void (*entry)(intptr_t), int keep_fp)
{
    const int fp_slots = keep_fp ? (int)(8 / sizeof(void *)) : 0;
    uintptr_t top = ((uintptr_t)stack + bytes) & ~(uintptr_t)15;
    void **record = (void **)top - (BARE_SAVED + 1 + fp_slots);
    void **saved = record + fp_slots; /* the registers, then the resume address */
    for (int r = 0; r < BARE_SAVED; r++)
        saved[r] = NULL;
    saved[BARE_ENTRY_SLOT] = (void *)entry;
    saved[BARE_SAVED] = (void *)bare_start;
    if (keep_fp) {
        __asm__("stmxcsr %0" : "=m"(*(uint32_t *)record));
        __asm__("fnstcw %0" : "=m"(*((uint16_t *)record + 2)));
    }
    return record;
}

#ifdef __cplusplus
}
#endif

#endif
