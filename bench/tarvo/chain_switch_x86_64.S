/* The floor under tarvo's chain: the least a switch can do under the System V convention,
 * the six callee-saved registers and nothing else, continuing with an indirect jump so that
 * no `ret` crosses a stack switch.
 *
 * intptr_t chain_switch(void **save_sp = rdi, void *load_sp = rsi, intptr_t value = rdx)
 *
 * The record it leaves on the suspended stack, at the position stored in *save_sp:
 *
 *     +48  resume address
 *     +40  rbp
 *     +32  rbx
 *     +24  r12
 *     +16  r13
 *      +8  r14
 *      +0  r15
 *
 * A fresh stack's record resumes at chain_start with the entry function in the rbx slot;
 * the value arrives in rax, as it does for a suspended chain_switch. */
        .text
        .globl  chain_switch
        .type   chain_switch, @function
        .p2align 4
chain_switch:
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
        .size   chain_switch, . - chain_switch

        .globl  chain_start
        .type   chain_start, @function
        .p2align 4
chain_start:
        mov     %rax, %rdi
        call    *%rbx
        ud2
        .size   chain_start, . - chain_start

        .section .note.GNU-stack, "", @progbits
