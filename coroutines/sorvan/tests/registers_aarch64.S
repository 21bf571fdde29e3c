// SPDX-License-Identifier: MIT
/* sorvan_word with_registers(void (*fn)(void) = x0, called as fn(a, b),
 *                            sorvan_word a = x1, sorvan_word b = x2,
 *                            const uint64_t in[19] = x3, uint64_t out[19] = x4)
 *
 * Calls fn(a, b) with x19 to x28, x29 and d8 to d15 loaded from in[0..18], stores what those
 * registers hold after fn returns into out[0..18], and returns fn's result with the
 * caller's registers restored. A compiler would keep no particular value in a particular
 * register across the call; this does, so a transfer that loses one is caught. The frame
 * is addressed from sp alone, since x29 holds a pattern during the call.
 *
 * Stack during the call, from sp:
 *     +0    x29, x30 (the caller's)
 *     +16   x19 to x28 (the caller's)
 *     +96   d8 to d15 (the caller's)
 *     +160  out
 *     +168  (unused)
 */
        .text
        .globl  with_registers
        .type   with_registers, %function
        .p2align 4
with_registers:
        .cfi_startproc
        stp     x29, x30, [sp, #-176]!
        .cfi_def_cfa_offset 176
        .cfi_offset x29, -176
        .cfi_offset x30, -168
        stp     x19, x20, [sp, #16]
        stp     x21, x22, [sp, #32]
        stp     x23, x24, [sp, #48]
        stp     x25, x26, [sp, #64]
        stp     x27, x28, [sp, #80]
        stp     d8, d9, [sp, #96]
        stp     d10, d11, [sp, #112]
        stp     d12, d13, [sp, #128]
        stp     d14, d15, [sp, #144]
        .cfi_offset x19, -160
        .cfi_offset x20, -152
        .cfi_offset x21, -144
        .cfi_offset x22, -136
        .cfi_offset x23, -128
        .cfi_offset x24, -120
        .cfi_offset x25, -112
        .cfi_offset x26, -104
        .cfi_offset x27, -96
        .cfi_offset x28, -88
        .cfi_offset d8, -80
        .cfi_offset d9, -72
        .cfi_offset d10, -64
        .cfi_offset d11, -56
        .cfi_offset d12, -48
        .cfi_offset d13, -40
        .cfi_offset d14, -32
        .cfi_offset d15, -24
        str     x4, [sp, #160]

        mov     x9, x0
        mov     x0, x1
        mov     x1, x2
        ldp     x19, x20, [x3, #0]
        ldp     x21, x22, [x3, #16]
        ldp     x23, x24, [x3, #32]
        ldp     x25, x26, [x3, #48]
        ldp     x27, x28, [x3, #64]
        ldr     x29, [x3, #80]
        ldp     d8, d9, [x3, #88]
        ldp     d10, d11, [x3, #104]
        ldp     d12, d13, [x3, #120]
        ldp     d14, d15, [x3, #136]
        blr     x9

        ldr     x4, [sp, #160]
        stp     x19, x20, [x4, #0]
        stp     x21, x22, [x4, #16]
        stp     x23, x24, [x4, #32]
        stp     x25, x26, [x4, #48]
        stp     x27, x28, [x4, #64]
        str     x29, [x4, #80]
        stp     d8, d9, [x4, #88]
        stp     d10, d11, [x4, #104]
        stp     d12, d13, [x4, #120]
        stp     d14, d15, [x4, #136]

        ldp     d14, d15, [sp, #144]
        ldp     d12, d13, [sp, #128]
        ldp     d10, d11, [sp, #112]
        ldp     d8, d9, [sp, #96]
        ldp     x27, x28, [sp, #80]
        ldp     x25, x26, [sp, #64]
        ldp     x23, x24, [sp, #48]
        ldp     x21, x22, [sp, #32]
        ldp     x19, x20, [sp, #16]
        ldp     x29, x30, [sp], #176
        .cfi_def_cfa_offset 0
        .cfi_restore x29
        .cfi_restore x30
        .cfi_restore x19
        .cfi_restore x20
        .cfi_restore x21
        .cfi_restore x22
        .cfi_restore x23
        .cfi_restore x24
        .cfi_restore x25
        .cfi_restore x26
        .cfi_restore x27
        .cfi_restore x28
        .cfi_restore d8
        .cfi_restore d9
        .cfi_restore d10
        .cfi_restore d11
        .cfi_restore d12
        .cfi_restore d13
        .cfi_restore d14
        .cfi_restore d15
        ret
        .cfi_endproc
        .size   with_registers, . - with_registers

        .section .note.GNU-stack, "", %progbits
