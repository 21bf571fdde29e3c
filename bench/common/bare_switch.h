// SPDX-License-Identifier: MIT
/* The bare switch of bare_switch_x86_64.S, for the C and C++ floors of the benchmarks, and
 * the record that starts a fresh stack on it. */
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

/* Lays out, at the top of the given stack, the record that the switch (bare_switch_fp when
 * keep_fp, else bare_switch) continues as a call of entry(value), and answers the position
 * to load. The record ends at a 16-byte boundary, so that bare_start's call finds the stack
 * aligned as the convention wants; the floating-point control words are the caller's. entry
 * never returns: a stack has nothing to go back to. */
static inline void *bare_fresh(void *stack, size_t bytes, void (*entry)(intptr_t), int keep_fp)
{
    uintptr_t top = ((uintptr_t)stack + bytes) & ~(uintptr_t)15;
    void **record = (void **)top - (keep_fp ? 8 : 7);
    void **saved = keep_fp ? record + 1 : record; /* r15 r14 r13 r12 rbx rbp, resume address */
    for (int r = 0; r < 6; r++)
        saved[r] = NULL;
    saved[4] = (void *)entry;
    saved[6] = (void *)bare_start;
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
