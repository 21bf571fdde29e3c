/* The floors: the least a switch can do under the System V convention, with nothing of a
 * coroutine library around it; the second also keeps the floating-point control words, as
 * sorvan and Boost.Context do, which shows what those cost on their own.
 *
 * intptr_t floor_switch(void **from = rdi, void *to = rsi, intptr_t value = rdx)
 * intptr_t floor_switch_fp(void **from = rdi, void *to = rsi, intptr_t value = rdx)
 *
 * The record each leaves on the suspended stack, at the position stored in *from:
 *
 *     floor_switch        floor_switch_fp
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
 * A fresh stack's record resumes at floor_start with its entry function in the rbx slot. */
        .text
        .globl  floor_switch
        .type   floor_switch, @function
        .p2align 4
floor_switch:
        push    %rbp
        push    %rbx
        push    %r12
        push    %r13
        push    %r14
        push    %r15
        mov     %rsp, (%rdi)
        mov     %rsi, %rsp
        pop     %r15
        pop     %r14
        pop     %r13
        pop     %r12
        pop     %rbx
        pop     %rbp
        pop     %rcx
        mov     %rdx, %rax
        jmp     *%rcx
        .size   floor_switch, . - floor_switch

        .globl  floor_switch_fp
        .type   floor_switch_fp, @function
        .p2align 4
floor_switch_fp:
        push    %rbp
        push    %rbx
        push    %r12
        push    %r13
        push    %r14
        push    %r15
        sub     $8, %rsp
        stmxcsr (%rsp)
        fnstcw  4(%rsp)
        mov     %rsp, (%rdi)
        mov     %rsi, %rsp
        ldmxcsr (%rsp)
        fldcw   4(%rsp)
        add     $8, %rsp
        pop     %r15
        pop     %r14
        pop     %r13
        pop     %r12
        pop     %rbx
        pop     %rbp
        pop     %rcx
        mov     %rdx, %rax
        jmp     *%rcx
        .size   floor_switch_fp, . - floor_switch_fp

        .globl  floor_start
        .type   floor_start, @function
        .p2align 4
floor_start:
        mov     %rax, %rdi
        call    *%rbx
        ud2
        .size   floor_start, . - floor_start

        .section .note.GNU-stack, "", @progbits
