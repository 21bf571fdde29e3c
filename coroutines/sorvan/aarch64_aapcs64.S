// SPDX-License-Identifier: MIT
/* The transfers of sorvan on AArch64, AAPCS64 convention.
 *
 * A suspended coroutine's stack holds one saved-register record; word 0 of its control
 * block (CB_SAVED) holds the record's address:
 *
 *     offset  contents
 *     +168    resume address (x30): the return address of the call into callco, cowait or
 *             resumeco; crloop in a coroutine that has never run
 *     +160    x29, the frame pointer
 *     +152    x28
 *     +144    x27
 *      ...    x26 down to x20, one per 8 bytes
 *      +80    x19
 *      +72    d15
 *      ...    d14 down to d9, one per 8 bytes
 *      +16    d8
 *       +8    (unused)
 *       +0    FPCR (64 bits)
 *
 * The record is 176 bytes, so the stack position stays 16-byte aligned with it pushed, as
 * the convention requires of sp at every instruction.
 *
 * A transfer writes the record below the running stack position, stores its address in
 * the running control block, sets currco, takes the target's record address as the stack
 * position, reloads the target's registers and continues at its resume address with br: a
 * ret here would always miss the processor's return-address prediction, because the
 * return address belongs to the other stack.
 *
 * FPCR is read on every transfer and written only when the two coroutines' values differ,
 * because a write of FPCR can stall the pipeline where a read does not. Built with
 * SORVAN_SHARE_FP_ENV (the CMake option of that name), the transfer leaves FPCR alone, for
 * programs whose coroutines share one floating-point environment; the record keeps its
 * layout, its first sixteen bytes unused.
 */
#include "record.h"

        .text

/* The address of currco, through the GOT, so that the object also goes into a shared one. */
.macro CURRCO_ADDRESS reg
        adrp    \reg, :got:currco
        ldr     \reg, [\reg, :got_lo12:currco]
.endm

/* In: x9 the running control block, x10 the target, x0 the value, x11 the address of
 * currco. Each entry expands its own copy, so that each has its own indirect branch for the
 * branch predictor to learn. */
.macro TRANSFER
        .cfi_remember_state
        sub     sp, sp, #REC_BYTES
        .cfi_adjust_cfa_offset REC_BYTES
#if !SORVAN_SHARE_FP_ENV
        mrs     x12, fpcr
        str     x12, [sp, #REC_FPCR]
#endif
        stp     d8, d9, [sp, #REC_D8]
        .cfi_rel_offset d8, REC_D8
        .cfi_rel_offset d9, REC_D8 + 8
        stp     d10, d11, [sp, #REC_D8 + 16]
        .cfi_rel_offset d10, REC_D8 + 16
        .cfi_rel_offset d11, REC_D8 + 24
        stp     d12, d13, [sp, #REC_D8 + 32]
        .cfi_rel_offset d12, REC_D8 + 32
        .cfi_rel_offset d13, REC_D8 + 40
        stp     d14, d15, [sp, #REC_D8 + 48]
        .cfi_rel_offset d14, REC_D8 + 48
        .cfi_rel_offset d15, REC_D8 + 56
        stp     x19, x20, [sp, #REC_X19]
        .cfi_rel_offset x19, REC_X19
        .cfi_rel_offset x20, REC_X19 + 8
        stp     x21, x22, [sp, #REC_X19 + 16]
        .cfi_rel_offset x21, REC_X19 + 16
        .cfi_rel_offset x22, REC_X19 + 24
        stp     x23, x24, [sp, #REC_X19 + 32]
        .cfi_rel_offset x23, REC_X19 + 32
        .cfi_rel_offset x24, REC_X19 + 40
        stp     x25, x26, [sp, #REC_X19 + 48]
        .cfi_rel_offset x25, REC_X19 + 48
        .cfi_rel_offset x26, REC_X19 + 56
        stp     x27, x28, [sp, #REC_X19 + 64]
        .cfi_rel_offset x27, REC_X19 + 64
        .cfi_rel_offset x28, REC_X19 + 72
        stp     x29, x30, [sp, #REC_X29]
        .cfi_rel_offset x29, REC_X29
        .cfi_rel_offset x30, REC_RESUME

        mov     x13, sp
        str     x13, [x9, #CB_SAVED]
        str     x10, [x11]
        ldr     x13, [x10, #CB_SAVED]
        mov     sp, x13

#if !SORVAN_SHARE_FP_ENV
        ldr     x14, [sp, #REC_FPCR]
        cmp     x12, x14
        b.ne    .Lload_fpcr\@
.Lfpcr_ready\@:
        .cfi_remember_state
#endif
        ldp     d8, d9, [sp, #REC_D8]
        .cfi_restore d8
        .cfi_restore d9
        ldp     d10, d11, [sp, #REC_D8 + 16]
        .cfi_restore d10
        .cfi_restore d11
        ldp     d12, d13, [sp, #REC_D8 + 32]
        .cfi_restore d12
        .cfi_restore d13
        ldp     d14, d15, [sp, #REC_D8 + 48]
        .cfi_restore d14
        .cfi_restore d15
        ldp     x19, x20, [sp, #REC_X19]
        .cfi_restore x19
        .cfi_restore x20
        ldp     x21, x22, [sp, #REC_X19 + 16]
        .cfi_restore x21
        .cfi_restore x22
        ldp     x23, x24, [sp, #REC_X19 + 32]
        .cfi_restore x23
        .cfi_restore x24
        ldp     x25, x26, [sp, #REC_X19 + 48]
        .cfi_restore x25
        .cfi_restore x26
        ldp     x27, x28, [sp, #REC_X19 + 64]
        .cfi_restore x27
        .cfi_restore x28
        ldp     x29, x30, [sp, #REC_X29]
        .cfi_restore x29
        .cfi_restore x30
        add     sp, sp, #REC_BYTES
        .cfi_adjust_cfa_offset -REC_BYTES
        br      x30

#if !SORVAN_SHARE_FP_ENV
        .cfi_restore_state
.Lload_fpcr\@:
        msr     fpcr, x14
        b       .Lfpcr_ready\@
#endif
        .cfi_restore_state
.endm

.macro ENTRY name
        .globl  \name, _\name
        .type   \name, %function
        .type   _\name, %function
        .p2align 4
\name:
_\name:
.endm

.macro END name
        .size   \name, . - \name
        .size   _\name, . - \name
.endm

/* sorvan_word callco(sorvan_co co = x0, sorvan_word value = x1) */
ENTRY callco
        .cfi_startproc
        CURRCO_ADDRESS x11
        ldr     x9, [x11]
        cbz     x9, .Lcallco_early
        str     x9, [x0, #CB_PARENT]
        mov     x10, x0
        mov     x0, x1
        TRANSFER
.Lcallco_early:
        mov     w0, #FATAL_CALLCO_EARLY
        b       sorvan_fatal
        .cfi_endproc
END callco

/* sorvan_word cowait(sorvan_word value = x0) */
ENTRY cowait
.Lcowait:
        .cfi_startproc
        CURRCO_ADDRESS x11
        ldr     x9, [x11]
        cbz     x9, .Lcowait_early
        ldr     x10, [x9, #CB_PARENT]
        /* The parent is the marker -1 or 0 exactly when parent + 1 is 0 or 1. */
        add     x12, x10, #1
        cmp     x12, #1
        b.ls    .Lcowait_nowhere
        str     xzr, [x9, #CB_PARENT]
        TRANSFER
.Lcowait_early:
        mov     w0, #FATAL_COWAIT_EARLY
        b       sorvan_fatal
.Lcowait_nowhere:
        mov     w0, #FATAL_COWAIT_IN_ROOT
        mov     w1, #FATAL_COWAIT_NO_PARENT
        cmp     x10, #0
        csel    w0, w1, w0, eq
        b       sorvan_fatal
        .cfi_endproc
END cowait

/* sorvan_word resumeco(sorvan_co co = x0, sorvan_word value = x1) */
ENTRY resumeco
        .cfi_startproc
        CURRCO_ADDRESS x11
        ldr     x9, [x11]
        cbz     x9, .Lresumeco_early
        ldr     x12, [x9, #CB_PARENT]
        str     xzr, [x9, #CB_PARENT]
        str     x12, [x0, #CB_PARENT]
        mov     x10, x0
        mov     x0, x1
        TRANSFER
.Lresumeco_early:
        mov     w0, #FATAL_RESUMECO_EARLY
        b       sorvan_fatal
        .cfi_endproc
END resumeco

/* The main loop of every coroutine, entered from a transfer with its value in x0 on a
 * fresh stack whose position is 16-byte aligned, and x29 0 so that a frame-pointer walk
 * ends here. It has no caller to unwind to. */
        .globl  crloop
        .hidden crloop
        .type   crloop, %function
        .p2align 4
crloop:
        .cfi_startproc
        .cfi_undefined x30
        CURRCO_ADDRESS x11
        ldr     x9, [x11]
        ldr     x12, [x9, #CB_BODY]
        blr     x12
        bl      .Lcowait
        b       crloop
        .cfi_endproc
        .size   crloop, . - crloop

        .section .note.GNU-stack, "", %progbits
