# SPDX-License-Identifier: MIT
/* The transfers of sorvan on x86-64, System V convention.
 *
 * A suspended coroutine's stack holds one saved-register record; word 0 of its control
 * block (CB_SAVED) holds the record's address:
 *
 *     offset  contents
 *     +56     resume address: the return address of the call into callco, cowait or
 *             resumeco; crloop in a coroutine that has never run
 *     +48     rbp
 *     +40     rbx
 *     +32     r12
 *     +24     r13
 *     +16     r14
 *      +8     r15
 *      +6     (unused)
 *      +4     x87 control word (16 bits)
 *      +0     MXCSR (32 bits)
 *
 * A transfer writes the record below the return address on the running stack, stores its
 * address in the running control block, sets currco, takes the target's record address as
 * the stack position, reloads the target's registers, pops the resume address and continues
 * with an indirect jump to it: a ret here would always miss the processor's return-address
 * prediction, because the return address belongs to the other stack.
 *
 * MXCSR is reloaded on every transfer: comparing it first would mean reading back what
 * stmxcsr has just stored, which measured slower than the reload itself. The x87 control
 * word reads back at no such cost, so it is reloaded only when the two coroutines' words
 * differ. Built with SORVAN_SHARE_FP_ENV (the CMake option of that name), the transfer
 * leaves both control words alone, for programs whose coroutines share one floating-point
 * environment; the record keeps its layout, its first eight bytes unused.
 */
#include "record.h"

        .text

/* In: rcx the running control block, rdx the target, rax the value, r8 the address of
 * currco. Each entry expands its own copy, so that each has its own indirect jump for the
 * branch predictor to learn. */
.macro TRANSFER
        .cfi_remember_state
        lea     -REC_RESUME(%rsp), %rsp
        .cfi_adjust_cfa_offset REC_RESUME
#if !SORVAN_SHARE_FP_ENV
        stmxcsr REC_MXCSR(%rsp)
        fnstcw  REC_X87CW(%rsp)
#endif
        mov     %r15, REC_R15(%rsp)
        .cfi_rel_offset r15, REC_R15
        mov     %r14, REC_R14(%rsp)
        .cfi_rel_offset r14, REC_R14
        mov     %r13, REC_R13(%rsp)
        .cfi_rel_offset r13, REC_R13
        mov     %r12, REC_R12(%rsp)
        .cfi_rel_offset r12, REC_R12
        mov     %rbx, REC_RBX(%rsp)
        .cfi_rel_offset rbx, REC_RBX
        mov     %rbp, REC_RBP(%rsp)
        .cfi_rel_offset rbp, REC_RBP

#if !SORVAN_SHARE_FP_ENV
        mov     %rsp, %r10
#endif
        mov     %rsp, CB_SAVED(%rcx)
        mov     %rdx, (%r8)
        mov     CB_SAVED(%rdx), %rsp

#if !SORVAN_SHARE_FP_ENV
        ldmxcsr REC_MXCSR(%rsp)
        movzwl  REC_X87CW(%r10), %r9d
        cmp     REC_X87CW(%rsp), %r9w
        jne     .Lload_x87cw\@
.Lx87cw_ready\@:
        .cfi_remember_state
#endif
        mov     REC_R15(%rsp), %r15
        .cfi_restore r15
        mov     REC_R14(%rsp), %r14
        .cfi_restore r14
        mov     REC_R13(%rsp), %r13
        .cfi_restore r13
        mov     REC_R12(%rsp), %r12
        .cfi_restore r12
        mov     REC_RBX(%rsp), %rbx
        .cfi_restore rbx
        mov     REC_RBP(%rsp), %rbp
        .cfi_restore rbp
        lea     REC_RESUME(%rsp), %rsp
        .cfi_adjust_cfa_offset -REC_RESUME
        pop     %rcx
        .cfi_adjust_cfa_offset -8
        .cfi_register rip, rcx
        jmp     *%rcx

#if !SORVAN_SHARE_FP_ENV
        .cfi_restore_state
.Lload_x87cw\@:
        fldcw   REC_X87CW(%rsp)
        jmp     .Lx87cw_ready\@
#endif
        .cfi_restore_state
.endm

.macro ENTRY name
        .globl  \name, _\name
        .type   \name, @function
        .type   _\name, @function
        .p2align 4
\name:
_\name:
.endm

.macro END name
        .size   \name, . - \name
        .size   _\name, . - \name
.endm

/* sorvan_word callco(sorvan_co co = rdi, sorvan_word value = rsi) */
ENTRY callco
        .cfi_startproc
        mov     currco@GOTPCREL(%rip), %r8
        mov     (%r8), %rcx
        test    %rcx, %rcx
        jz      .Lcallco_early
        mov     %rcx, CB_PARENT(%rdi)
        mov     %rdi, %rdx
        mov     %rsi, %rax
        TRANSFER
.Lcallco_early:
        mov     $FATAL_CALLCO_EARLY, %edi
        jmp     sorvan_fatal
        .cfi_endproc
END callco

/* sorvan_word cowait(sorvan_word value = rdi) */
ENTRY cowait
.Lcowait:
        .cfi_startproc
        mov     currco@GOTPCREL(%rip), %r8
        mov     (%r8), %rcx
        test    %rcx, %rcx
        jz      .Lcowait_early
        mov     CB_PARENT(%rcx), %rdx
        /* The parent is the marker -1 or 0 exactly when parent + 1 is 0 or 1. */
        lea     1(%rdx), %r9
        cmp     $1, %r9
        jbe     .Lcowait_nowhere
        movq    $0, CB_PARENT(%rcx)
        mov     %rdi, %rax
        TRANSFER
.Lcowait_early:
        mov     $FATAL_COWAIT_EARLY, %edi
        jmp     sorvan_fatal
.Lcowait_nowhere:
        mov     $FATAL_COWAIT_IN_ROOT, %edi
        mov     $FATAL_COWAIT_NO_PARENT, %esi
        test    %rdx, %rdx
        cmovz   %esi, %edi
        jmp     sorvan_fatal
        .cfi_endproc
END cowait

/* sorvan_word resumeco(sorvan_co co = rdi, sorvan_word value = rsi) */
ENTRY resumeco
        .cfi_startproc
        mov     currco@GOTPCREL(%rip), %r8
        mov     (%r8), %rcx
        test    %rcx, %rcx
        jz      .Lresumeco_early
        mov     CB_PARENT(%rcx), %rax
        movq    $0, CB_PARENT(%rcx)
        mov     %rax, CB_PARENT(%rdi)
        mov     %rdi, %rdx
        mov     %rsi, %rax
        TRANSFER
.Lresumeco_early:
        mov     $FATAL_RESUMECO_EARLY, %edi
        jmp     sorvan_fatal
        .cfi_endproc
END resumeco

/* The main loop of every coroutine, entered from a transfer with its value in rax on a
 * fresh stack whose position is 16-byte aligned. It has no caller to unwind to. */
        .globl  crloop
        .hidden crloop
        .type   crloop, @function
        .p2align 4
crloop:
        .cfi_startproc
        .cfi_undefined rip
        mov     %rax, %rdi
        mov     currco@GOTPCREL(%rip), %r8
        mov     (%r8), %rcx
        call    *CB_BODY(%rcx)
        mov     %rax, %rdi
        call    .Lcowait
        jmp     crloop
        .cfi_endproc
        .size   crloop, . - crloop

        .section .note.GNU-stack, "", @progbits
