# SPDX-License-Identifier: MIT
# Machine-level entries of the word-level world, for 32-bit x86 with the System V convention.
#
# Word-level procedures are host functions  Word proc(Word* P, Word a1, Word a2), whose
# arguments lie on the stack: 4(%esp) = P (the frame), 8(%esp) = a1, 12(%esp) = a2 on
# entry, result in eax. ebx, esi, edi and ebp are callee-saved, and every call is made with
# the stack position a multiple of 16. The base of word addresses is 0: a word address is the
# host address shifted right by two, and a procedure value is the code address itself.
# The tree links its i386 programs at a fixed address, and there the entries reach data at its
# absolute address; assembled position-independent (__PIC__), they reach it from the global
# offset table, whose address __x86.get_pc_thunk gives.
#
# The machine-level header just below every coroutine control block (offsets from the host
# address of the control block, named in machine_layout.h with every other offset this file
# uses; CoroutineMachine in word/internal/coroutine_machine.h), at the top of the 88 bytes
# every stack block keeps for it: the registers end one cache line and the rest shares the
# next with the control block's first words. The first part is the record of a suspended
# coroutine, which the switch writes and reads at these fixed places rather than pushing it
# on the machine stack; the saved stack position points at the resume address, which the
# coroutine's own call of the switch left there:
#
#     -44   edi                         -20   saved machine stack position while suspended
#     -40   esi                         -16   the coroutine's word-stack limit (host pointer)
#     -36   ebx                         -12   lowest address of its machine stack (guard word)
#     -32   ebp                          -8   the coroutine itself while it exists
#     -28   size of the machine stack    -4   the id valgrind gave the machine stack
#     -24   back link in the chain of coroutines
#
# The x87 control word and MXCSR are the thread's, as on x86-64: no entry changes them, so
# a switch neither saves nor loads them.

#include "glue/assembly.h"

#ifdef __PIC__
# reg := the address of the global offset table, from which data is reached @GOTOFF.
        .macro GOT reg
        call __x86.get_pc_thunk.\reg
        add $_GLOBAL_OFFSET_TABLE_, %e\reg
        .endm
#define DATA(symbol, reg) symbol@GOTOFF(reg)

        .macro PC_THUNK reg
        .section .text.__x86.get_pc_thunk.\reg,"axG",@progbits,__x86.get_pc_thunk.\reg,comdat
        .globl __x86.get_pc_thunk.\reg
        .hidden __x86.get_pc_thunk.\reg
        .type __x86.get_pc_thunk.\reg, @function
__x86.get_pc_thunk.\reg:
        mov (%esp), %e\reg
        ret
        .size __x86.get_pc_thunk.\reg, .-__x86.get_pc_thunk.\reg
        .endm

        PC_THUNK ax
        PC_THUNK bx
        PC_THUNK cx
#else
# Linked at a fixed address (the tree's own i386 build), data has an absolute address and no
# register needs to hold the table.
        .macro GOT reg
        .endm
#define DATA(symbol, reg) symbol
#endif

        .text

# An entry that runs its host function on the host's own stack (saved by callstart) and
# comes back, with its `args` arguments copied there: sys for dosys (which takes P and the
# global vector), and the entries that need host services such as the word heap or new
# mappings. Before callstart there is only the host stack, and the entry stays on it.
        .macro ON_HOST_STACK name, target, args, with_globals=0
        .globl \name
        .type \name, @function
\name:
        mov %esp, %eax
        GOT cx
        mov DATA(rt_host_sp, %ecx), %edx
        test %edx, %edx
        jnz 1f
        mov %esp, %edx
        and $-16, %edx
1:      lea -16(%edx), %esp
        mov %eax, 12(%esp)              # the caller's stack position
        .if \with_globals
        mov DATA(rt_globals, %ecx), %edx
        mov %edx, 4(%esp)
        .elseif \args >= 2
        .if \args >= 3
        mov 12(%eax), %edx
        mov %edx, 8(%esp)
        .endif
        mov 8(%eax), %edx
        mov %edx, 4(%esp)
        .endif
        .if \args >= 1
        mov 4(%eax), %edx
        mov %edx, 0(%esp)
        .endif
        call \target
        mov 12(%esp), %esp
        ret
        .size \name, .-\name
        .endm

# Word callstart(Word* stackbase, Word* globbase)
# Host entry into the word-level world: fills slots 3, 5 and 6, moves to the root
# coroutine's machine stack and calls global 4 (rootstart) with stackupb on the frame at
# word 6 of the root stack. Position-independent, ebx holds the offset table throughout:
# every word-level procedure keeps it.
        .globl callstart
        .type callstart, @function
callstart:
        push %ebp
        push %ebx
        push %esi
        push %edi
        sub $12, %esp
        GOT bx
        mov %esp, DATA(rt_host_sp, %ebx)
        mov 32(%esp), %edi              # stackbase
        mov 36(%esp), %esi              # globbase
        mov %esi, DATA(rt_globals, %ebx)
        lea DATA(sys, %ebx), %eax
        mov %eax, GLOBAL_SYS(%esi)
        lea DATA(changeco, %ebx), %eax
        mov %eax, GLOBAL_CHANGECO(%esi)
        lea DATA(muldiv, %ebx), %eax
        mov %eax, GLOBAL_MULDIV(%esi)
        mov %edi, %eax
        shr $2, %eax
        # The frame of rootstart, word 6 of the root stack: its word 0 refers to word 0.
        mov %eax, CB_COSTACK+FRAME_CALLER(%edi)
        movl $0, CB_COSTACK+FRAME_UNUSED(%edi)
        mov GLOBAL_ROOTSTART(%esi), %eax
        mov %eax, CB_COSTACK+FRAME_ENTRY(%edi)
        mov DATA(stackupb, %ebx), %esi
        mov %esi, CB_COSTACK+FRAME_ARGUMENT1(%edi)
        add $CB_COSTACK, %edi           # the frame of rootstart: word 6 of the root stack
        test %eax, %eax
        jle 1f
        # The 16 bytes below rt_host_sp, where the entries that move to the host stack put
        # their arguments, moved over here once: valgrind takes stack bytes for live only
        # when esp moves down over them within one stack, and those entries come from another.
        sub $16, %esp
#ifdef WORD_ASAN
        sub $12, %esp
        lea -CB_COSTACK(%edi), %eax
        push %eax
        call rt_fiber_to_root
        mov DATA(rt_root_machine_top, %ebx), %esp
        call rt_fiber_on_root
        mov FRAME_ENTRY(%edi), %eax
#else
        mov DATA(rt_root_machine_top, %ebx), %esp
#endif
        sub $4, %esp
        push $0
        push %esi
        push %edi
        call *%eax
#ifdef WORD_ASAN
        mov %eax, %esi
        call rt_fiber_to_host
        mov DATA(rt_host_sp, %ebx), %esp
        call rt_fiber_on_host
        mov %esi, %eax
#else
        mov DATA(rt_host_sp, %ebx), %esp
#endif
        add $12, %esp
        pop %edi
        pop %esi
        pop %ebx
        pop %ebp
        ret
1:      sub $12, %esp
        push %eax
        call rt_bad_procedure
        .size callstart, .-callstart

# void leaveworld(Word code)
# Ends the word-level run at once: back on the host stack, callstart returns code.
        .globl leaveworld
        .type leaveworld, @function
leaveworld:
        mov 4(%esp), %esi
        GOT bx
#ifdef WORD_ASAN
        sub $12, %esp
        call rt_fiber_to_host
        mov DATA(rt_host_sp, %ebx), %esp
        call rt_fiber_on_host
#endif
        mov %esi, %eax
        mov DATA(rt_host_sp, %ebx), %esp
        add $12, %esp
        pop %edi
        pop %esi
        pop %ebx
        pop %ebp
        ret
        .size leaveworld, .-leaveworld

# Word sys(Word* P, Word op, Word a1)
# Moves to the host's own stack, calls dosys(P, globbase) and comes back.
        ON_HOST_STACK sys, DOSYS, 1, 1

# Word muldiv(Word* P, Word a, Word b), c in frame word 5
# a * b / c on the double-length product; the remainder (sign of a * b) goes to global 10.
# A zero divisor counts as 1 and a quotient that does not fit a word keeps its low 32 bits,
# as the host's own muldiv does. The division is of the magnitudes, in two unsigned steps
# whose quotients always fit, so it can never fault; the signs are put back afterwards.
        .globl muldiv
        .type muldiv, @function
muldiv:
        push %ebx
        push %esi
        push %edi
        mov 16(%esp), %ecx              # P
        mov 20(%esp), %eax
        imull 24(%esp)                  # edx:eax = a * b
        mov FRAME_ARGUMENT3(%ecx), %ebx # c
        test %ebx, %ebx
        jnz 1f
        mov $1, %ebx
1:      mov %edx, %edi                  # the product's sign, the remainder's
        test %edx, %edx
        jns 2f
        neg %eax
        adc $0, %edx
        neg %edx
2:      mov %ebx, %ecx
        test %ecx, %ecx
        jns 3f
        neg %ecx                        # |c|, 2^31 included, as an unsigned divisor
3:      mov %eax, %esi
        mov %edx, %eax
        xor %edx, %edx
        div %ecx                        # the high quotient word, which the result drops
        mov %esi, %eax
        div %ecx                        # eax = low quotient word, edx = remainder
        xor %edi, %ebx                  # the quotient's sign
        jns 4f
        neg %eax
4:      test %edi, %edi
        jns 5f
        neg %edx
5:      GOT cx
        mov DATA(rt_globals, %ecx), %ecx
        mov %edx, GLOBAL_RESULT2(%ecx)
        pop %edi
        pop %esi
        pop %ebx
        ret
        .size muldiv, .-muldiv

# Word changeco(Word* P, Word value, Word co)
# Suspends the running coroutine (its caller's frame reference into its coframe, its
# machine stack position into its header), makes co current and continues where co was
# suspended, with value as the result: transferco's steps, with its arguments worked out
# from the global vector.
        .globl CHANGECO
        .type CHANGECO, @function
CHANGECO:
        GOT ax
        mov DATA(rt_globals, %eax), %edx
        mov GLOBAL_CURRCO(%edx), %ecx
        shl $2, %ecx
        cmp HEADER_STACK_LOW(%ecx), %esp
        jb .Loverflowed
        mov %edi, HEADER_EDI(%ecx)
        mov %esi, HEADER_ESI(%ecx)
        mov %ebx, HEADER_EBX(%ecx)
        mov %ebp, HEADER_EBP(%ecx)
        mov %esp, HEADER_SAVED_SP(%ecx)
#ifdef __PIC__
        mov %eax, %ebx
#endif
        mov 4(%esp), %eax
        mov FRAME_CALLER(%eax), %eax    # the caller's frame reference
        mov %eax, CB_COFRAME(%ecx)
        mov 12(%esp), %eax
        mov %eax, GLOBAL_CURRCO(%edx)   # currco := co
        lea (,%eax,4), %edx
        mov 8(%esp), %eax
        jmp .Lcontinue
        .size CHANGECO, .-CHANGECO

# Word transferco(Word frame = eax, Word value = edx, Word co = ecx, Word* from = 4(%esp),
#                 Word* to = 8(%esp), Word* globals = 12(%esp))
# The switch itself, for callers that already hold the host addresses of the running
# coroutine's control block (from), of co's (to) and of the global vector: the callee-saved
# registers and the stack position into from's record, frame into from's coframe, currco :=
# co, then co's limits and its record, and a jump to the resume address on top of co's
# stack. Its first three arguments come in registers (regparm(3), WORD_SWITCH_CONVENTION),
# so that the inline transfers, whose own three arguments are on the stack, tail-call it.
# A leaving coroutine whose machine stack position lies below its stack ends the run
# before anything runs on a damaged stack. (The guard word at the bottom is checked when the
# stack is given back, not here, as on x86-64.)
        .globl TRANSFERCO
        .hidden TRANSFERCO
        .type TRANSFERCO, @function
TRANSFERCO:
        push %ebx
        mov 8(%esp), %ebx               # from
        cmp HEADER_STACK_LOW(%ebx), %esp
        jb .Loverflowed
        mov %edi, HEADER_EDI(%ebx)
        mov %esi, HEADER_ESI(%ebx)
        pop HEADER_EBX(%ebx)            # the caller's ebx
        mov %ebp, HEADER_EBP(%ebx)
        mov %esp, HEADER_SAVED_SP(%ebx)
        mov %eax, CB_COFRAME(%ebx)      # coframe := frame
        mov 12(%esp), %ebx              # globals
        mov %ecx, GLOBAL_CURRCO(%ebx)   # currco := co
        mov %edx, %eax                  # value
        mov 8(%esp), %edx               # to
        GOT bx
# Both switches continue here with the record saved: edx = to, eax = value (and, when
# position-independent, ebx = the offset table).
.Lcontinue:
        mov HEADER_WORD_LIMIT(%edx), %ecx
        mov %ecx, DATA(rt_word_limit, %ebx)
        mov HEADER_STACK_LOW(%edx), %ecx
        mov %ecx, DATA(rt_machine_low, %ebx)
        mov HEADER_EDI(%edx), %edi
        mov HEADER_ESI(%edx), %esi
        mov HEADER_EBX(%edx), %ebx
        mov HEADER_EBP(%edx), %ebp
        mov HEADER_SAVED_SP(%edx), %esp
        pop %ecx
        jmp *%ecx
.Loverflowed:
        GOT bx
        mov DATA(rt_globals, %ebx), %eax
        mov GLOBAL_CURRCO(%eax), %esi
        mov DATA(rt_host_sp, %ebx), %esp
#ifdef WORD_ASAN
        call rt_fiber_fault_on_host
#endif
        sub $12, %esp
        push %esi
        call rt_machine_stack_overflow
        .size TRANSFERCO, .-TRANSFERCO

# Where a created coroutine starts: costack_take leaves a record whose ebx holds the host
# address of the control block, and this as the resume address at the top of its stack.
        .globl coroutine_start
        .type coroutine_start, @function
coroutine_start:
        .cfi_startproc
# No caller: a debugger's backtrace of the coroutine ends here.
        .cfi_undefined eip
#ifdef WORD_ASAN
        call rt_fiber_started
#endif
        sub $12, %esp
        push %ebx
        call coroutine_main_loop
        ud2
        .cfi_endproc
        .size coroutine_start, .-coroutine_start


        ON_HOST_STACK costack_take, COSTACK_TAKE, 1
        ON_HOST_STACK costack_give, COSTACK_GIVE, 1

# Word console_write(Word buffer, Word count): the console writer's line, written by the
# host on its own stack. An entry of its own rather than a sys operation, so that no
# operation number a program can pass reaches it.
#ifdef WORD_ASAN
        ON_HOST_STACK console_write, rt_fiber_console_write, 2
#else
        ON_HOST_STACK console_write, console_write_on_host, 2
#endif

# The list of open disc streams, which the host keeps (runtime/host/disc_streams.h):
# entries of their own, on the host stack, since the list grows there.
#ifdef WORD_ASAN
        ON_HOST_STACK disc_stream_opened, rt_fiber_disc_stream_opened, 1
        ON_HOST_STACK disc_stream_closed, rt_fiber_disc_stream_closed, 2
        ON_HOST_STACK disc_stream_left_open, rt_fiber_disc_stream_left_open, 0
#else
        ON_HOST_STACK disc_stream_opened, disc_stream_opened_on_host, 1
        ON_HOST_STACK disc_stream_closed, disc_stream_closed_on_host, 2
        ON_HOST_STACK disc_stream_left_open, disc_stream_left_open_on_host, 0
#endif

# Word call_on_host_stack(Word* P, Word a1, ProcEntry fn): the library's reports, run on the host
# stack (host_stack_calls.cpp). The sanitizer build runs them where it stands.
#ifndef WORD_ASAN
        ON_HOST_STACK call_on_host_stack, call_on_host_stack_here, 3
#endif

# void rt_report_on_host_stack(report, what, n1, middle, n2)
# Calls report(what, n1, middle, n2) on the host stack, which always has room, whatever
# machine stack the fault left; it does not come back. Before callstart, and while a
# report already runs there, it stays on the stack it finds.
        .globl rt_report_on_host_stack
        .type rt_report_on_host_stack, @function
rt_report_on_host_stack:
        mov %esp, %eax
        GOT cx
        mov DATA(rt_host_sp, %ecx), %edx
        test %edx, %edx
        jnz 1f
        mov %esp, %edx
1:      and $-16, %edx
        # The arguments are taken before esp moves, which may be up: a report from a call on
        # the host stack lies below the place it moves to. Nothing returns here, so the
        # callee-saved registers are free.
        mov 8(%eax), %ecx
        mov 12(%eax), %ebx
        mov 16(%eax), %esi
        mov 20(%eax), %edi
        mov 4(%eax), %eax
        lea -16(%edx), %esp
        mov %ecx, 0(%esp)
        mov %ebx, 4(%esp)
        mov %esi, 8(%esp)
        mov %edi, 12(%esp)
        call *%eax
        ud2
        .size rt_report_on_host_stack, .-rt_report_on_host_stack

# int code_point_save(Word* context) / void code_point_jump(const Word* context)
# The context of a code point, as six host words:
#
#     offset  0   ebx          offset 12   ebp
#     offset  4   esi          offset 16   stack position after the return
#     offset  8   edi          offset 20   return address
        .globl code_point_save
        .type code_point_save, @function
code_point_save:
        mov 4(%esp), %ecx
        mov %ebx, CP_EBX(%ecx)
        mov %esi, CP_ESI(%ecx)
        mov %edi, CP_EDI(%ecx)
        mov %ebp, CP_EBP(%ecx)
        lea 4(%esp), %eax
        mov %eax, CP_SP(%ecx)
        mov (%esp), %eax
        mov %eax, CP_RESUME(%ecx)
        xor %eax, %eax
        ret
        .size code_point_save, .-code_point_save

        .globl code_point_jump
        .type code_point_jump, @function
code_point_jump:
        mov 4(%esp), %ecx
        mov CP_EBX(%ecx), %ebx
        mov CP_ESI(%ecx), %esi
        mov CP_EDI(%ecx), %edi
        mov CP_EBP(%ecx), %ebp
        mov CP_SP(%ecx), %esp
        mov $1, %eax
        jmp *CP_RESUME(%ecx)
        .size code_point_jump, .-code_point_jump

        RUNNING_LIMITS

        .section .note.GNU-stack,"",@progbits
