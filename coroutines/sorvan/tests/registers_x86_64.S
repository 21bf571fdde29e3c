# SPDX-License-Identifier: MIT
/* sorvan_word with_registers(void (*fn)(void) = rdi, called as fn(a, b),
 *                            sorvan_word a = rsi, sorvan_word b = rdx,
 *                            const uint64_t in[6] = rcx, uint64_t out[6] = r8)
 *
 * Calls fn(a, b) with rbx, rbp, r12, r13, r14, r15 loaded from in[0..5], stores what those
 * registers hold after fn returns into out[0..5], and returns fn's result with the
 * caller's registers restored. A compiler would keep no particular value in a particular
 * register across the call; this does, so a transfer that loses one is caught.
 *
 * Stack on entry to fn, from the position at the call:
 *     +0  out
 *     +8  r15, r14, r13, r12, rbx, rbp (the caller's)
 *    +56  return address
 */
        .text
        .globl  with_registers
        .type   with_registers, @function
        .p2align 4
with_registers:
        .cfi_startproc
        push    %rbp
        .cfi_adjust_cfa_offset 8
        push    %rbx
        .cfi_adjust_cfa_offset 8
        push    %r12
        .cfi_adjust_cfa_offset 8
        push    %r13
        .cfi_adjust_cfa_offset 8
        push    %r14
        .cfi_adjust_cfa_offset 8
        push    %r15
        .cfi_adjust_cfa_offset 8
        push    %r8
        .cfi_adjust_cfa_offset 8

        mov     %rdi, %rax
        mov     %rsi, %rdi
        mov     %rdx, %rsi
        mov     0(%rcx), %rbx
        mov     8(%rcx), %rbp
        mov     16(%rcx), %r12
        mov     24(%rcx), %r13
        mov     32(%rcx), %r14
        mov     40(%rcx), %r15
        call    *%rax

        mov     (%rsp), %r8
        mov     %rbx, 0(%r8)
        mov     %rbp, 8(%r8)
        mov     %r12, 16(%r8)
        mov     %r13, 24(%r8)
        mov     %r14, 32(%r8)
        mov     %r15, 40(%r8)

        pop     %r8
        .cfi_adjust_cfa_offset -8
        pop     %r15
        .cfi_adjust_cfa_offset -8
        pop     %r14
        .cfi_adjust_cfa_offset -8
        pop     %r13
        .cfi_adjust_cfa_offset -8
        pop     %r12
        .cfi_adjust_cfa_offset -8
        pop     %rbx
        .cfi_adjust_cfa_offset -8
        pop     %rbp
        .cfi_adjust_cfa_offset -8
        ret
        .cfi_endproc
        .size   with_registers, . - with_registers

        .section .note.GNU-stack, "", @progbits
