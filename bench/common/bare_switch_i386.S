# SPDX-License-Identifier: MIT
/* The bare switch that the benchmarks' floors are made of, on 32-bit x86: the least a
 * switch can do under the i386 System V convention, the four callee-saved registers and
 * nothing else, continuing with an indirect jump so that no `ret` crosses a stack switch.
 * The second also keeps the floating-point control words, as sorvan does, which shows what
 * those cost on their own. bare_switch.h lays out a fresh stack's record.
 *
 * intptr_t bare_switch(void **save_sp = 4(%esp), void *load_sp = 8(%esp),
 *                      intptr_t value = 12(%esp))
 * intptr_t bare_switch_fp(the same)
 *
 * The record each leaves on the suspended stack, at the position stored in *save_sp:
 *
 *     bare_switch          bare_switch_fp
 *     +16  resume address  +24  resume address
 *     +12  ebp             +20  ebp
 *      +8  ebx             +16  ebx
 *      +4  esi             +12  esi
 *      +0  edi              +8  edi
 *                           +4  x87 control word
 *                           +0  MXCSR
 *
 * The arguments are read into the scratch registers before anything is pushed. A fresh
 * stack's record resumes at bare_start with its entry function in the ebx slot; the value
 * arrives in eax, as it does for a suspended switch, and becomes the entry's argument. */
        /* Both switches save and restore the same four registers; the macros keep them one
         * text without adding a jump to either. */
        .macro  load_arguments_and_save_registers
        mov     4(%esp), %ecx
        mov     8(%esp), %edx
        mov     12(%esp), %eax
        push    %ebp
        push    %ebx
        push    %esi
        push    %edi
        .endm

        .macro  restore_registers_and_continue
        pop     %edi
        pop     %esi
        pop     %ebx
        pop     %ebp
        pop     %ecx
        jmp     *%ecx
        .endm

        .text
        .globl  bare_switch
        .type   bare_switch, @function
        .p2align 4
bare_switch:
        load_arguments_and_save_registers
        mov     %esp, (%ecx)
        mov     %edx, %esp
        restore_registers_and_continue
        .size   bare_switch, . - bare_switch

        .globl  bare_switch_fp
        .type   bare_switch_fp, @function
        .p2align 4
bare_switch_fp:
        load_arguments_and_save_registers
        sub     $8, %esp
        stmxcsr (%esp)
        fnstcw  4(%esp)
        mov     %esp, (%ecx)
        mov     %edx, %esp
        ldmxcsr (%esp)
        fldcw   4(%esp)
        add     $8, %esp
        restore_registers_and_continue
        .size   bare_switch_fp, . - bare_switch_fp

/* Entered with the stack at the 16-byte boundary that ends the fresh record; the argument
 * goes at the bottom of a 16-byte frame, so that the call finds the stack aligned. */
        .globl  bare_start
        .type   bare_start, @function
        .p2align 4
bare_start:
        sub     $16, %esp
        mov     %eax, (%esp)
        call    *%ebx
        ud2
        .size   bare_start, . - bare_start

        .section .note.GNU-stack, "", @progbits
