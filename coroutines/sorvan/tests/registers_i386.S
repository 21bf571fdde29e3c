# SPDX-License-Identifier: MIT
/* sorvan_word with_registers(sorvan_word (*fn)(sorvan_word, sorvan_word) = 4(%esp),
 *                            sorvan_word a = 8(%esp), sorvan_word b = 12(%esp),
 *                            const uint32_t in[4] = 16(%esp), uint32_t out[4] = 20(%esp))
 *
 * Calls fn(a, b) with ebx, esi, edi, ebp loaded from in[0..3], stores what those registers
 * hold after fn returns into out[0..3], and returns fn's result with the caller's registers
 * restored. A compiler would keep no particular value in a particular register across the
 * call; this does, so a transfer that loses one is caught.
 *
 * Stack at the call of fn, from its position there (16-byte aligned):
 *     +0  a, +4 b (fn's arguments), +8 (unused, padding to 28 bytes)
 *    +28  edi, esi, ebx, ebp (the caller's)
 *    +44  return address
 *    +48  fn, a, b, in, out (this function's arguments)
 */
        .text
        .globl  with_registers
        .type   with_registers, @function
        .p2align 4
with_registers:
        .cfi_startproc
        push    %ebp
        .cfi_adjust_cfa_offset 4
        push    %ebx
        .cfi_adjust_cfa_offset 4
        push    %esi
        .cfi_adjust_cfa_offset 4
        push    %edi
        .cfi_adjust_cfa_offset 4
        sub     $28, %esp
        .cfi_adjust_cfa_offset 28

        mov     52(%esp), %eax
        mov     %eax, 0(%esp)
        mov     56(%esp), %eax
        mov     %eax, 4(%esp)
        mov     60(%esp), %ecx
        mov     48(%esp), %eax
        mov     0(%ecx), %ebx
        mov     4(%ecx), %esi
        mov     8(%ecx), %edi
        mov     12(%ecx), %ebp
        call    *%eax

        mov     64(%esp), %ecx
        mov     %ebx, 0(%ecx)
        mov     %esi, 4(%ecx)
        mov     %edi, 8(%ecx)
        mov     %ebp, 12(%ecx)

        add     $28, %esp
        .cfi_adjust_cfa_offset -28
        pop     %edi
        .cfi_adjust_cfa_offset -4
        pop     %esi
        .cfi_adjust_cfa_offset -4
        pop     %ebx
        .cfi_adjust_cfa_offset -4
        pop     %ebp
        .cfi_adjust_cfa_offset -4
        ret
        .cfi_endproc
        .size   with_registers, . - with_registers

        .section .note.GNU-stack, "", @progbits
