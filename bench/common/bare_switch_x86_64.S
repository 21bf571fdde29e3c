# SPDX-License-Identifier: MIT
/* The bare switch that the benchmarks' floors are made of: the least a switch can do under
 * the System V convention, the six callee-saved registers and nothing else, continuing with
 * an indirect jump so that no `ret` crosses a stack switch. The second also keeps the
 * floating-point control words, as sorvan and Boost.Context do, which shows what those cost
 * on their own. bare_switch.h lays out a fresh stack's record.
 *
 * intptr_t bare_switch(void **save_sp = rdi, void *load_sp = rsi, intptr_t value = rdx)
 * intptr_t bare_switch_fp(void **save_sp = rdi, void *load_sp = rsi, intptr_t value = rdx)
 *
 * The record each leaves on the suspended stack, at the position stored in *save_sp:
 *
 *     bare_switch          bare_switch_fp
 *     +48  resume address  +56  resume address
 *     +40  rbp             +48  rbp
 *     +32  rbx             +40  rbx
 *     +24  r12             +32  r12
 *     +16  r13             +24  r13
 *      +8  r14             +16  r14
 *      +0  r15              +8  r15
 *                           +4  x87 control word
 *                           +0  MXCSR
 *
 * A fresh stack's record resumes at bare_start with its entry function in the rbx slot;
 * the value arrives in rax, as it does for a suspended switch, and becomes the entry's
 * argument. */
        /* Both switches save and restore the same six registers; the macros keep them one
         * text without adding a jump to either. */
        .macro  save_registers
        push    %rbp
        push    %rbx
        push    %r12
        push    %r13
        push    %r14
        push    %r15
        .endm

        .macro  restore_registers_and_continue
        pop     %r15
        pop     %r14
        pop     %r13
        pop     %r12
        pop     %rbx
        pop     %rbp
        pop     %rcx
        mov     %rdx, %rax
        jmp     *%rcx
        .endm

        .text
        .globl  bare_switch
        .type   bare_switch, @function
        .p2align 4
bare_switch:
        save_registers
        mov     %rsp, (%rdi)
        mov     %rsi, %rsp
        restore_registers_and_continue
        .size   bare_switch, . - bare_switch

        .globl  bare_switch_fp
        .type   bare_switch_fp, @function
        .p2align 4
bare_switch_fp:
        save_registers
        sub     $8, %rsp
        stmxcsr (%rsp)
        fnstcw  4(%rsp)
        mov     %rsp, (%rdi)
        mov     %rsi, %rsp
        ldmxcsr (%rsp)
        fldcw   4(%rsp)
        add     $8, %rsp
        restore_registers_and_continue
        .size   bare_switch_fp, . - bare_switch_fp

        .globl  bare_start
        .type   bare_start, @function
        .p2align 4
bare_start:
        mov     %rax, %rdi
        call    *%rbx
        ud2
        .size   bare_start, . - bare_start

        .section .note.GNU-stack, "", @progbits
