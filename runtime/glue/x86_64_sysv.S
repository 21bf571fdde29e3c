# SPDX-License-Identifier: MIT
# Machine-level entries of the word-level world, for x86-64 with the System V convention.
#
# Word-level procedures are host functions  Word proc(Word* P, Word a1, Word a2):
# rdi = P (the frame), esi = a1, edx = a2, result in eax.
#
# The machine-level header just below every coroutine control block (offsets from the host
# address of the control block, named in machine_layout.h with every other offset this file
# uses; CoroutineMachine in word/internal/coroutine_machine.h). Its first cache line is the
# record of a suspended coroutine, which the switch writes and reads at these fixed places
# rather than pushing it on the machine stack; the saved stack position points at the
# resume address, which the coroutine's own call of the switch left there:
#
#     -88   r15                         -36   back link in the chain of coroutines
#     -80   r14                         -32   saved machine stack position while suspended
#     -72   r13                         -24   the coroutine's word-stack limit (host pointer)
#     -64   r12                         -16   lowest address of its machine stack (guard word)
#     -56   rbx                          -8   the coroutine itself while it exists
#     -48   rbp                          -4   the id valgrind gave the machine stack
#     -40   size of the machine stack

#include "glue/assembly.h"

        .text

# An entry that runs its host function on the host's own stack (saved by callstart) and
# comes back: sys for dosys (which also takes the global vector), and the entries that need
# host services such as the word heap or new mappings. Before callstart there is only the
# host stack, and the entry stays on it.
        .macro ON_HOST_STACK name, target, with_globals=0
        .globl \name
        .type \name, @function
\name:
        mov %rsp, %rax
        mov rt_host_sp(%rip), %rcx
        test %rcx, %rcx
        jnz 1f
        mov %rsp, %rcx
        and $-16, %rcx
1:      lea -16(%rcx), %rsp
        mov %rax, (%rsp)
        .if \with_globals
        mov rt_globals(%rip), %rsi
        .endif
        call \target
        mov (%rsp), %rsp
        ret
        .size \name, .-\name
        .endm

# Word callstart(Word* stackbase, Word* globbase)
# Host entry into the word-level world: fills slots 3, 5 and 6, moves to the root
# coroutine's machine stack and calls global 4 (rootstart) with stackupb on the frame at
# word 6 of the root stack.
        .globl callstart
        .type callstart, @function
callstart:
        push %rbp
        push %rbx
        push %r12
        push %r13
        push %r14
        push %r15
        sub $8, %rsp
        mov %rsp, rt_host_sp(%rip)
        mov %rsi, rt_globals(%rip)
        lea __executable_start(%rip), %rcx
        lea sys(%rip), %rax
        sub %rcx, %rax
        mov %eax, GLOBAL_SYS(%rsi)
        lea changeco(%rip), %rax
        sub %rcx, %rax
        mov %eax, GLOBAL_CHANGECO(%rsi)
        lea muldiv(%rip), %rax
        sub %rcx, %rax
        mov %eax, GLOBAL_MULDIV(%rsi)
        lea CB_COSTACK(%rdi), %rbx      # the frame of rootstart: word 6 of the root stack
        mov %rdi, %rax
        sub %rcx, %rax
        shr $2, %rax
        mov %eax, FRAME_CALLER(%rbx)    # its word 0 refers to word 0 of the root stack
        movl $0, FRAME_UNUSED(%rbx)
        movl GLOBAL_ROOTSTART(%rsi), %eax
        mov %eax, FRAME_ENTRY(%rbx)
        movl stackupb(%rip), %r12d
        mov %r12d, FRAME_ARGUMENT1(%rbx)
        test %eax, %eax
        jle 1f
#ifdef WORD_ASAN
        lea -CB_COSTACK(%rbx), %rdi
        call rt_fiber_to_root
        mov rt_root_machine_top(%rip), %rsp
        call rt_fiber_on_root
        lea __executable_start(%rip), %rcx
        movslq FRAME_ENTRY(%rbx), %rax
        add %rcx, %rax
#else
        movslq %eax, %rax
        add %rcx, %rax
        mov rt_root_machine_top(%rip), %rsp
#endif
        mov %rbx, %rdi
        mov %r12d, %esi
        xor %edx, %edx
        call *%rax
#ifdef WORD_ASAN
        mov %eax, %r12d
        call rt_fiber_to_host
        mov rt_host_sp(%rip), %rsp
        call rt_fiber_on_host
        mov %r12d, %eax
#else
        mov rt_host_sp(%rip), %rsp
#endif
        add $8, %rsp
        pop %r15
        pop %r14
        pop %r13
        pop %r12
        pop %rbx
        pop %rbp
        ret
1:      mov %eax, %edi
        call rt_bad_procedure
        .size callstart, .-callstart

# void leaveworld(Word code)
# Ends the word-level run at once: back on the host stack, callstart returns code.
        .globl leaveworld
        .type leaveworld, @function
leaveworld:
#ifdef WORD_ASAN
        mov %edi, %ebx
        sub $8, %rsp
        call rt_fiber_to_host
        mov rt_host_sp(%rip), %rsp
        call rt_fiber_on_host
        mov %ebx, %edi
#endif
        mov %edi, %eax
        mov rt_host_sp(%rip), %rsp
        add $8, %rsp
        pop %r15
        pop %r14
        pop %r13
        pop %r12
        pop %rbx
        pop %rbp
        ret
        .size leaveworld, .-leaveworld

# Word sys(Word* P, Word op, Word a1)
# Moves to the host's own stack, calls dosys(P, globbase) and comes back.
        ON_HOST_STACK sys, DOSYS, 1

# Word muldiv(Word* P, Word a, Word b), c in frame word 5
# a * b / c on the double-length product; the remainder (sign of a * b) goes to global 10.
# A zero divisor counts as 1 and a quotient that does not fit a word keeps its low 32 bits,
# as the host's own muldiv does; the 64-bit division itself can never fault.
        .globl muldiv
        .type muldiv, @function
muldiv:
        movslq %esi, %rax
        movslq %edx, %rcx
        imul %rcx, %rax
        movslq FRAME_ARGUMENT3(%rdi), %rcx
        test %rcx, %rcx
        jnz 1f
        mov $1, %ecx
1:      cqo
        idiv %rcx
        mov rt_globals(%rip), %rsi
        mov %edx, GLOBAL_RESULT2(%rsi)
        ret
        .size muldiv, .-muldiv

# Word changeco(Word* P, Word value, Word co)
# Suspends the running coroutine (its caller's frame reference into its coframe, its
# machine stack position into its header), makes co current and continues where co was
# suspended, with value as the result: the arguments of transferco, worked out from the
# global vector, then transferco itself.
        .globl CHANGECO
        .type CHANGECO, @function
CHANGECO:
        mov rt_globals(%rip), %r9
        lea __executable_start(%rip), %rax
        movslq GLOBAL_CURRCO(%r9), %rcx
        lea (%rax,%rcx,4), %rcx
        mov FRAME_CALLER(%rdi), %edi
        movslq %edx, %r8
        lea (%rax,%r8,4), %r8
        jmp TRANSFERCO
        .size CHANGECO, .-CHANGECO

# Word transferco(Word frame, Word value, Word co, Word* from, Word* to, Word* globals)
# The switch itself, for callers that already hold the host addresses of the running
# coroutine's control block (from), of co's (to) and of the global vector: the callee-saved
# registers and the stack position into from's record, frame into from's coframe, currco :=
# co, then co's limits and its record, and a jump to the resume address on top of co's
# stack. A leaving coroutine whose machine stack position lies below its stack ends the run
# before anything runs on a damaged stack. (The guard word at the bottom is checked when the stack is given
# back, not here: reading it at every switch would touch one more cache line of every
# coroutine.)
        .globl TRANSFERCO
        .type TRANSFERCO, @function
TRANSFERCO:
        cmp HEADER_STACK_LOW(%rcx), %rsp
        jb 2f
        mov %r15, HEADER_R15(%rcx)
        mov %r14, HEADER_R14(%rcx)
        mov %r13, HEADER_R13(%rcx)
        mov %r12, HEADER_R12(%rcx)
        mov %rbx, HEADER_RBX(%rcx)
        mov %rbp, HEADER_RBP(%rcx)
        mov %rsp, HEADER_SAVED_SP(%rcx)
        mov %edi, CB_COFRAME(%rcx)
        mov %edx, GLOBAL_CURRCO(%r9)
        # The word limit and the stack's lowest address lie side by side in the header, as
        # they do in memory: one load, one store.
        movdqu HEADER_WORD_LIMIT(%r8), %xmm0
        movdqu %xmm0, rt_word_limit(%rip)
        mov HEADER_R15(%r8), %r15
        mov HEADER_R14(%r8), %r14
        mov HEADER_R13(%r8), %r13
        mov HEADER_R12(%r8), %r12
        mov HEADER_RBX(%r8), %rbx
        mov HEADER_RBP(%r8), %rbp
        mov HEADER_SAVED_SP(%r8), %rsp
        mov %esi, %eax
        pop %rcx
        jmp *%rcx
2:      mov rt_globals(%rip), %rax
        mov GLOBAL_CURRCO(%rax), %edi
        mov rt_host_sp(%rip), %rsp
#ifdef WORD_ASAN
        mov %edi, %ebx
        call rt_fiber_fault_on_host
        mov %ebx, %edi
#endif
        call rt_machine_stack_overflow
        .size TRANSFERCO, .-TRANSFERCO

# Where a created coroutine starts: costack_take leaves a record whose rbx holds the host
# address of the control block, and this as the resume address at the top of its stack.
        .globl coroutine_start
        .type coroutine_start, @function
coroutine_start:
        .cfi_startproc
# No caller: a debugger's backtrace of the coroutine ends here.
        .cfi_undefined rip
#ifdef WORD_ASAN
        call rt_fiber_started
#endif
        mov %rbx, %rdi
        call coroutine_main_loop
        ud2
        .cfi_endproc
        .size coroutine_start, .-coroutine_start


        ON_HOST_STACK costack_take, COSTACK_TAKE
        ON_HOST_STACK costack_give, COSTACK_GIVE

# Word console_write(Word buffer, Word count): the console writer's line, written by the
# host on its own stack. An entry of its own rather than a sys operation, so that no
# operation number a program can pass reaches it.
#ifdef WORD_ASAN
        ON_HOST_STACK console_write, rt_fiber_console_write
#else
        ON_HOST_STACK console_write, console_write_on_host
#endif

# The list of open disc streams, which the host keeps (runtime/host/disc_streams.h):
# entries of their own, on the host stack, since the list grows there.
#ifdef WORD_ASAN
        ON_HOST_STACK disc_stream_opened, rt_fiber_disc_stream_opened
        ON_HOST_STACK disc_stream_closed, rt_fiber_disc_stream_closed
        ON_HOST_STACK disc_stream_left_open, rt_fiber_disc_stream_left_open
#else
        ON_HOST_STACK disc_stream_opened, disc_stream_opened_on_host
        ON_HOST_STACK disc_stream_closed, disc_stream_closed_on_host
        ON_HOST_STACK disc_stream_left_open, disc_stream_left_open_on_host
#endif

# Word call_on_host_stack(Word* P, Word a1, ProcEntry fn): the library's reports, run on the host
# stack (host_stack_calls.cpp). The sanitizer build runs them where it stands.
#ifndef WORD_ASAN
        ON_HOST_STACK call_on_host_stack, call_on_host_stack_here
#endif

# void rt_report_on_host_stack(report, what, n1, middle, n2)
# Calls report(what, n1, middle, n2) on the host stack, which always has room, whatever
# machine stack the fault left; it does not come back. Before callstart, and while a
# report already runs there, it stays on the stack it finds.
        .globl rt_report_on_host_stack
        .type rt_report_on_host_stack, @function
rt_report_on_host_stack:
        mov %rdi, %rax
        mov rt_host_sp(%rip), %r9
        test %r9, %r9
        jnz 1f
        mov %rsp, %r9
1:      and $-16, %r9
        mov %r9, %rsp
        mov %rsi, %rdi
        mov %rdx, %rsi
        mov %rcx, %rdx
        mov %r8, %rcx
        call *%rax
        ud2
        .size rt_report_on_host_stack, .-rt_report_on_host_stack

# int code_point_save(Word* context) / void code_point_jump(const Word* context)
# The context of a code point, as eight host words (not necessarily 8-byte aligned):
#
#     offset  0   rbx          offset 32   r14
#     offset  8   rbp          offset 40   r15
#     offset 16   r12          offset 48   stack position after the return
#     offset 24   r13          offset 56   return address
        .globl code_point_save
        .type code_point_save, @function
code_point_save:
        mov %rbx, CP_RBX(%rdi)
        mov %rbp, CP_RBP(%rdi)
        mov %r12, CP_R12(%rdi)
        mov %r13, CP_R13(%rdi)
        mov %r14, CP_R14(%rdi)
        mov %r15, CP_R15(%rdi)
        lea 8(%rsp), %rax
        mov %rax, CP_SP(%rdi)
        mov (%rsp), %rax
        mov %rax, CP_RESUME(%rdi)
        xor %eax, %eax
        ret
        .size code_point_save, .-code_point_save

        .globl code_point_jump
        .type code_point_jump, @function
code_point_jump:
        mov CP_RBX(%rdi), %rbx
        mov CP_RBP(%rdi), %rbp
        mov CP_R12(%rdi), %r12
        mov CP_R13(%rdi), %r13
        mov CP_R14(%rdi), %r14
        mov CP_R15(%rdi), %r15
        mov CP_SP(%rdi), %rsp
        mov $1, %eax
        jmp *CP_RESUME(%rdi)
        .size code_point_jump, .-code_point_jump

        RUNNING_LIMITS

        .section .note.GNU-stack,"",@progbits
