# SPDX-License-Identifier: MIT
/* The transfers of sorvan on 32-bit x86, System V (i386) convention.
 *
 * A suspended coroutine's stack holds one saved-register record; word 0 of its control
 * block (CB_SAVED) holds the record's address:
 *
 *     offset  contents
 *     +24     resume address: the return address of the call into callco, cowait or
 *             resumeco; crloop in a coroutine that has never run
 *     +20     ebp
 *     +16     ebx
 *     +12     esi
 *      +8     edi
 *      +6     (unused)
 *      +4     x87 control word (16 bits)
 *      +0     MXCSR (32 bits)
 *
 * The arguments stay where the caller pushed them, above the resume address; the transfer
 * reads the value from there once the registers are saved, since the convention leaves it
 * only three scratch registers (eax, ecx, edx) before that.
 *
 * A transfer writes the record below the return address on the running stack, stores its
 * address in the running control block, sets currco, takes the target's record address as
 * the stack position, reloads the target's registers, pops the resume address and continues
 * with an indirect jump to it: a ret here would always miss the processor's return-address
 * prediction, because the return address belongs to the other stack.
 *
 * MXCSR is reloaded on every transfer, as on x86-64; the x87 control word only when the two
 * coroutines' words differ. Both need SSE's stmxcsr and ldmxcsr, which every processor
 * since the Pentium III has. Built with SORVAN_SHARE_FP_ENV (the CMake option of that name),
 * the transfer leaves both control words alone; the record keeps its layout, its first
 * eight bytes unused.
 *
 * The code is position-independent: currco is reached through the global offset table,
 * whose address comes from the return address of a call to a local thunk.
 */
#include "record.h"

        .text

/* ecx := the address of the instruction after the call. */
        .p2align 4
.Lpc_to_ecx:
        .cfi_startproc
        mov     (%esp), %ecx
        ret
        .cfi_endproc

/* eax := the address of currco; ecx := currco. */
.macro LOAD_CURRCO
        call    .Lpc_to_ecx
        add     $_GLOBAL_OFFSET_TABLE_, %ecx
        mov     currco@GOT(%ecx), %eax
        mov     (%eax), %ecx
.endm

/* In: ecx the running control block, edx the target, eax the address of currco; the value
 * at value_at(%esp), counted from the position at entry. Each entry expands its own copy,
 * so that each has its own indirect jump for the branch predictor to learn. */
.macro TRANSFER value_at
        .cfi_remember_state
        lea     -REC_RESUME(%esp), %esp
        .cfi_adjust_cfa_offset REC_RESUME
#if !SORVAN_SHARE_FP_ENV
        stmxcsr REC_MXCSR(%esp)
        fnstcw  REC_X87CW(%esp)
#endif
        mov     %edi, REC_EDI(%esp)
        .cfi_rel_offset edi, REC_EDI
        mov     %esi, REC_ESI(%esp)
        .cfi_rel_offset esi, REC_ESI
        mov     %ebx, REC_EBX(%esp)
        .cfi_rel_offset ebx, REC_EBX
        mov     %ebp, REC_EBP(%esp)
        .cfi_rel_offset ebp, REC_EBP

        mov     %esp, CB_SAVED(%ecx)
        mov     %edx, (%eax)
        mov     REC_RESUME+\value_at(%esp), %eax
#if !SORVAN_SHARE_FP_ENV
        mov     %esp, %esi
#endif
        mov     CB_SAVED(%edx), %esp

#if !SORVAN_SHARE_FP_ENV
        ldmxcsr REC_MXCSR(%esp)
        movzwl  REC_X87CW(%esi), %edi
        cmp     REC_X87CW(%esp), %di
        jne     .Lload_x87cw\@
.Lx87cw_ready\@:
        .cfi_remember_state
#endif
        mov     REC_EDI(%esp), %edi
        .cfi_restore edi
        mov     REC_ESI(%esp), %esi
        .cfi_restore esi
        mov     REC_EBX(%esp), %ebx
        .cfi_restore ebx
        mov     REC_EBP(%esp), %ebp
        .cfi_restore ebp
        lea     REC_RESUME(%esp), %esp
        .cfi_adjust_cfa_offset -REC_RESUME
        pop     %ecx
        .cfi_adjust_cfa_offset -4
        .cfi_register eip, ecx
        jmp     *%ecx

#if !SORVAN_SHARE_FP_ENV
        .cfi_restore_state
.Lload_x87cw\@:
        fldcw   REC_X87CW(%esp)
        jmp     .Lx87cw_ready\@
#endif
        .cfi_restore_state
.endm

/* sorvan_fatal(why), reached by a jump that puts why in the first argument's slot: the
 * slot is this entry's own to overwrite, and sorvan_fatal returns to no one. */
.macro FATAL why
        movl    $\why, 4(%esp)
        jmp     sorvan_fatal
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

/* sorvan_word callco(sorvan_co co = 4(%esp), sorvan_word value = 8(%esp)) */
ENTRY callco
        .cfi_startproc
        LOAD_CURRCO
        test    %ecx, %ecx
        jz      .Lcallco_early
        mov     4(%esp), %edx
        mov     %ecx, CB_PARENT(%edx)
        TRANSFER 8
.Lcallco_early:
        FATAL   FATAL_CALLCO_EARLY
        .cfi_endproc
END callco

/* sorvan_word cowait(sorvan_word value = 4(%esp)) */
ENTRY cowait
.Lcowait:
        .cfi_startproc
        LOAD_CURRCO
        test    %ecx, %ecx
        jz      .Lcowait_early
        mov     CB_PARENT(%ecx), %edx
        /* No scratch register is left for x86-64's single test of parent + 1, so the
         * two markers, 0 and -1, are tested one by one. */
        test    %edx, %edx
        jz      .Lcowait_no_parent
        cmp     $-1, %edx
        je      .Lcowait_in_root
        movl    $0, CB_PARENT(%ecx)
        TRANSFER 4
.Lcowait_early:
        FATAL   FATAL_COWAIT_EARLY
.Lcowait_no_parent:
        FATAL   FATAL_COWAIT_NO_PARENT
.Lcowait_in_root:
        FATAL   FATAL_COWAIT_IN_ROOT
        .cfi_endproc
END cowait

/* sorvan_word resumeco(sorvan_co co = 4(%esp), sorvan_word value = 8(%esp)) */
ENTRY resumeco
        .cfi_startproc
        LOAD_CURRCO
        test    %ecx, %ecx
        jz      .Lresumeco_early
        mov     4(%esp), %edx
        /* The parent moves through the stack, every scratch register being taken. */
        pushl   CB_PARENT(%ecx)
        .cfi_adjust_cfa_offset 4
        movl    $0, CB_PARENT(%ecx)
        popl    CB_PARENT(%edx)
        .cfi_adjust_cfa_offset -4
        TRANSFER 8
.Lresumeco_early:
        FATAL   FATAL_RESUMECO_EARLY
        .cfi_endproc
END resumeco

/* The main loop of every coroutine, entered from a transfer with its value in eax on a
 * fresh stack whose position is 16-byte aligned. It keeps one argument slot at the bottom
 * of a 16-byte frame, so that both its calls find the stack aligned. It has no caller to
 * unwind to. */
        .globl  crloop
        .hidden crloop
        .type   crloop, @function
        .p2align 4
crloop:
        .cfi_startproc
        .cfi_undefined eip
        sub     $16, %esp
        .cfi_adjust_cfa_offset 16
.Lcrloop_body:
        mov     %eax, (%esp)
        LOAD_CURRCO
        call    *CB_BODY(%ecx)
        mov     %eax, (%esp)
        call    .Lcowait
        jmp     .Lcrloop_body
        .cfi_endproc
        .size   crloop, . - crloop

        .section .note.GNU-stack, "", @progbits
