// SPDX-License-Identifier: MIT
// Machine-level entries of the word-level world, for 64-bit ARM with the AAPCS64 convention.
//
// Word-level procedures are host functions  Word proc(Word* P, Word a1, Word a2):
// x0 = P (the frame), w1 = a1, w2 = a2, result in w0. x19-x28, x29 (frame pointer), x30 (link
// register), sp and the low halves d8-d15 of v8-v15 are callee-saved; sp is always a
// multiple of 16. Word addresses are those of x86-64: the base is the image start, and a
// procedure value is a code address less the base.
//
// The record of a suspended coroutine is x19-x28, x29, x30, d8-d15 and FPCR. The machine-level
// header just below every coroutine control block keeps x86-64's 88 bytes on every
// architecture (so that blocks, and with them word addresses, are the same on each), which
// holds six registers; the rest the switch stores just below the coroutine's stack position,
// whose saved value then points at that part:
//
//   header (offsets from the host address of the control block; CoroutineMachine in
//   word/internal/coroutine_machine.h; these and every other offset this file uses are
//   named in machine_layout.h):
//
//     -88   x19                         -36   back link in the chain of coroutines
//     -80   x20                         -32   saved machine stack position while suspended
//     -72   x21                         -24   the coroutine's word-stack limit (host pointer)
//     -64   x22                         -16   lowest address of its machine stack (guard word)
//     -56   x23                          -8   the coroutine itself while it exists
//     -48   x24                          -4   the id valgrind gave the machine stack
//     -40   size of the machine stack
//
//   machine stack (offsets from the saved stack position; 128 bytes):
//
//       0   x29                          64   d10
//       8   x30, the resume address      72   d11
//      16   x25                          80   d12
//      24   x26                          88   d13
//      32   x27                          96   d14
//      40   x28                         104   d15
//      48   d8                          112   FPCR
//      56   d9                          120   (unused, for alignment)

#include "glue/assembly.h"

        .text

// reg := the value of the 64-bit variable sym / the address of sym.
        .macro LOAD reg, sym
        adrp \reg, \sym
        ldr \reg, [\reg, :lo12:\sym]
        .endm

        .macro ADDRESS reg, sym
        adrp \reg, \sym
        add \reg, \reg, :lo12:\sym
        .endm

// The host's callee-saved registers, kept by callstart on the host stack for its return.
        .macro SAVE_HOST
        sub sp, sp, #160
        stp x19, x20, [sp, #0]
        stp x21, x22, [sp, #16]
        stp x23, x24, [sp, #32]
        stp x25, x26, [sp, #48]
        stp x27, x28, [sp, #64]
        stp x29, x30, [sp, #80]
        stp d8, d9, [sp, #96]
        stp d10, d11, [sp, #112]
        stp d12, d13, [sp, #128]
        stp d14, d15, [sp, #144]
        .endm

        .macro RESTORE_HOST_AND_RETURN
        ldp x19, x20, [sp, #0]
        ldp x21, x22, [sp, #16]
        ldp x23, x24, [sp, #32]
        ldp x25, x26, [sp, #48]
        ldp x27, x28, [sp, #64]
        ldp x29, x30, [sp, #80]
        ldp d8, d9, [sp, #96]
        ldp d10, d11, [sp, #112]
        ldp d12, d13, [sp, #128]
        ldp d14, d15, [sp, #144]
        add sp, sp, #160
        ret
        .endm

// An entry that runs its host function on the host's own stack (saved by callstart) and
// comes back: sys for dosys (which also takes the global vector), and the entries that need
// host services such as the word heap or new mappings. Before callstart there is only the
// host stack, and the entry stays on it.
        .macro ON_HOST_STACK name, target, with_globals=0
        .globl \name
        .type \name, %function
\name:
        mov x9, sp
        LOAD x10, rt_host_sp
        cbnz x10, 1f
        and x10, x9, #-16
1:      sub sp, x10, #16
        stp x9, x30, [sp]
        .if \with_globals
        LOAD x1, rt_globals
        .endif
        bl \target
        ldp x9, x30, [sp]
        mov sp, x9
        ret
        .size \name, .-\name
        .endm

// Word callstart(Word* stackbase, Word* globbase)
// Host entry into the word-level world: fills slots 3, 5 and 6, moves to the root
// coroutine's machine stack and calls global 4 (rootstart) with stackupb on the frame at
// word 6 of the root stack.
        .globl callstart
        .type callstart, %function
callstart:
        SAVE_HOST
        mov x9, sp
        ADDRESS x10, rt_host_sp
        str x9, [x10]
        ADDRESS x10, rt_globals
        str x1, [x10]
        ADDRESS x9, __executable_start
        adr x10, sys
        sub x10, x10, x9
        str w10, [x1, #GLOBAL_SYS]
        adr x10, changeco
        sub x10, x10, x9
        str w10, [x1, #GLOBAL_CHANGECO]
        adr x10, muldiv
        sub x10, x10, x9
        str w10, [x1, #GLOBAL_MULDIV]
        add x19, x0, #CB_COSTACK           // the frame of rootstart: word 6 of the root stack
        sub x10, x0, x9
        lsr x10, x10, #2
        str w10, [x19, #FRAME_CALLER]   // its word 0 refers to word 0 of the root stack
        str wzr, [x19, #FRAME_UNUSED]
        ldr w10, [x1, #GLOBAL_ROOTSTART]
        str w10, [x19, #FRAME_ENTRY]
        ADDRESS x11, stackupb
        ldr w20, [x11]
        str w20, [x19, #FRAME_ARGUMENT1]
        cmp w10, #0
        b.le 1f
#ifdef WORD_ASAN
        sub x0, x19, #CB_COSTACK
        bl rt_fiber_to_root
        LOAD x9, rt_root_machine_top
        mov sp, x9
        bl rt_fiber_on_root
        ADDRESS x9, __executable_start
        ldr w10, [x19, #FRAME_ENTRY]
#else
        LOAD x11, rt_root_machine_top
        mov sp, x11
#endif
        add x10, x9, w10, sxtw
        mov x0, x19
        mov w1, w20
        mov w2, wzr
        blr x10
#ifdef WORD_ASAN
        mov w20, w0
        bl rt_fiber_to_host
        LOAD x9, rt_host_sp
        mov sp, x9
        bl rt_fiber_on_host
        mov w0, w20
#else
        LOAD x9, rt_host_sp
        mov sp, x9
#endif
        RESTORE_HOST_AND_RETURN
1:      mov w0, w10
        bl rt_bad_procedure
        .size callstart, .-callstart

// void leaveworld(Word code)
// Ends the word-level run at once: back on the host stack, callstart returns code.
        .globl leaveworld
        .type leaveworld, %function
leaveworld:
#ifdef WORD_ASAN
        mov w19, w0
        bl rt_fiber_to_host
        LOAD x9, rt_host_sp
        mov sp, x9
        bl rt_fiber_on_host
        mov w0, w19
#endif
        LOAD x9, rt_host_sp
        mov sp, x9
        RESTORE_HOST_AND_RETURN
        .size leaveworld, .-leaveworld

// Word sys(Word* P, Word op, Word a1)
// Moves to the host's own stack, calls dosys(P, globbase) and comes back.
        ON_HOST_STACK sys, DOSYS, 1

// Word muldiv(Word* P, Word a, Word b), c in frame word 5
// a * b / c on the double-length product; the remainder (sign of a * b) goes to global 10.
// A zero divisor counts as 1 and a quotient that does not fit a word keeps its low 32 bits,
// as the host's own muldiv does; the product fits 63 bits, so the division is exact.
        .globl muldiv
        .type muldiv, %function
muldiv:
        smull x3, w1, w2
        ldrsw x4, [x0, #FRAME_ARGUMENT3]
        cbnz x4, 1f
        mov x4, #1
1:      sdiv x5, x3, x4
        msub x6, x5, x4, x3
        LOAD x7, rt_globals
        str w6, [x7, #GLOBAL_RESULT2]
        mov w0, w5
        ret
        .size muldiv, .-muldiv

// Word changeco(Word* P, Word value, Word co)
// Suspends the running coroutine (its caller's frame reference into its coframe, its
// machine stack position into its header), makes co current and continues where co was
// suspended, with value as the result: the arguments of transferco, worked out from the
// global vector, then transferco itself.
        .globl CHANGECO
        .type CHANGECO, %function
CHANGECO:
        LOAD x5, rt_globals
        ADDRESS x6, __executable_start
        ldrsw x3, [x5, #GLOBAL_CURRCO]
        add x3, x6, x3, lsl #2
        ldr w0, [x0, #FRAME_CALLER]     // the caller's frame reference
        add x4, x6, w2, sxtw #2
        b TRANSFERCO
        .size CHANGECO, .-CHANGECO

// Word transferco(Word frame, Word value, Word co, Word* from, Word* to, Word* globals)
// The switch itself, for callers that already hold the host addresses of the running
// coroutine's control block (from), of co's (to) and of the global vector: the record of the
// leaving coroutine into from's header and onto its stack, frame into from's coframe,
// currco := co, then co's limits and its record, and a return to co's resume address. A
// leaving coroutine whose record would not lie within its stack ends the run before anything
// runs on a damaged stack. (The guard word at the bottom is checked when the stack is given
// back, not here.) FPCR is written only when the two coroutines' values differ: writing it
// costs far more than reading it.
        .globl TRANSFERCO
        .type TRANSFERCO, %function
TRANSFERCO:
        mov x9, sp
        sub x9, x9, #STACK_RECORD_BYTES
        ldur x10, [x3, #HEADER_STACK_LOW]
        cmp x9, x10
        b.lo 2f
        mov sp, x9
        mrs x11, fpcr
        stp x29, x30, [sp, #REC_X29]
        stp x25, x26, [sp, #REC_X25]
        stp x27, x28, [sp, #REC_X27]
        stp d8, d9, [sp, #REC_D8]
        stp d10, d11, [sp, #REC_D10]
        stp d12, d13, [sp, #REC_D12]
        stp d14, d15, [sp, #REC_D14]
        str x11, [sp, #REC_FPCR]
        stp x19, x20, [x3, #HEADER_X19]
        stp x21, x22, [x3, #HEADER_X21]
        stp x23, x24, [x3, #HEADER_X23]
        stur x9, [x3, #HEADER_SAVED_SP]
        str w0, [x3, #CB_COFRAME]       // coframe := frame
        str w2, [x5, #GLOBAL_CURRCO]    // currco := co
        // The word limit and the stack's lowest address lie side by side in the header, as
        // they do in memory: one load, one store.
        ldp x12, x13, [x4, #HEADER_WORD_LIMIT]
        ADDRESS x14, rt_word_limit
        stp x12, x13, [x14]
        ldp x19, x20, [x4, #HEADER_X19]
        ldp x21, x22, [x4, #HEADER_X21]
        ldp x23, x24, [x4, #HEADER_X23]
        ldur x9, [x4, #HEADER_SAVED_SP]
        mov sp, x9
        ldp x29, x30, [sp, #REC_X29]
        ldp x25, x26, [sp, #REC_X25]
        ldp x27, x28, [sp, #REC_X27]
        ldp d8, d9, [sp, #REC_D8]
        ldp d10, d11, [sp, #REC_D10]
        ldp d12, d13, [sp, #REC_D12]
        ldp d14, d15, [sp, #REC_D14]
        ldr x12, [sp, #REC_FPCR]
        add sp, sp, #STACK_RECORD_BYTES
        cmp x11, x12
        b.eq 1f
        msr fpcr, x12
1:      mov w0, w1
        ret
2:      LOAD x9, rt_globals
        ldr w0, [x9, #GLOBAL_CURRCO]
        LOAD x9, rt_host_sp
        mov sp, x9
#ifdef WORD_ASAN
        mov w19, w0
        bl rt_fiber_fault_on_host
        mov w0, w19
#endif
        bl rt_machine_stack_overflow
        .size TRANSFERCO, .-TRANSFERCO

// Where a created coroutine starts: costack_take leaves a record whose x19 holds the host
// address of the control block, and this as the resume address.
        .globl coroutine_start
        .type coroutine_start, %function
coroutine_start:
        .cfi_startproc
// No caller: a debugger's backtrace of the coroutine ends here.
        .cfi_undefined x30
#ifdef WORD_ASAN
        bl rt_fiber_started
#endif
        mov x0, x19
        bl coroutine_main_loop
        brk #0
        .cfi_endproc
        .size coroutine_start, .-coroutine_start


        ON_HOST_STACK costack_take, COSTACK_TAKE
        ON_HOST_STACK costack_give, COSTACK_GIVE

// Word console_write(Word buffer, Word count): the console writer's line, written by the
// host on its own stack. An entry of its own rather than a sys operation, so that no
// operation number a program can pass reaches it.
#ifdef WORD_ASAN
        ON_HOST_STACK console_write, rt_fiber_console_write
#else
        ON_HOST_STACK console_write, console_write_on_host
#endif

// The list of open disc streams, which the host keeps (runtime/host/disc_streams.h):
// entries of their own, on the host stack, since the list grows there.
#ifdef WORD_ASAN
        ON_HOST_STACK disc_stream_opened, rt_fiber_disc_stream_opened
        ON_HOST_STACK disc_stream_closed, rt_fiber_disc_stream_closed
        ON_HOST_STACK disc_stream_left_open, rt_fiber_disc_stream_left_open
#else
        ON_HOST_STACK disc_stream_opened, disc_stream_opened_on_host
        ON_HOST_STACK disc_stream_closed, disc_stream_closed_on_host
        ON_HOST_STACK disc_stream_left_open, disc_stream_left_open_on_host
#endif

// Word call_on_host_stack(Word* P, Word a1, ProcEntry fn): the library's reports, run on the host
// stack (host_stack_calls.cpp). The sanitizer build runs them where it stands.
#ifndef WORD_ASAN
        ON_HOST_STACK call_on_host_stack, call_on_host_stack_here
#endif

// void rt_report_on_host_stack(report, what, n1, middle, n2)
// Calls report(what, n1, middle, n2), which does not return, on the host's own stack, so
// that a fatal report never needs more of a coroutine's machine stack than the margin
// above its guard word. Whatever ran on the host stack before is given up.
        .globl rt_report_on_host_stack
        .type rt_report_on_host_stack, %function
rt_report_on_host_stack:
        mov x9, x0
        LOAD x10, rt_host_sp
        cbz x10, 1f
        mov sp, x10
1:      mov x0, x1
        mov x1, x2
        mov x2, x3
        mov x3, x4
        blr x9
        brk #0
        .size rt_report_on_host_stack, .-rt_report_on_host_stack

// int code_point_save(Word* context) / void code_point_jump(const Word* context)
// The context of a code point, as 21 host words (not necessarily 8-byte aligned, which
// ordinary memory allows):
//
//     offset   0   x19         offset  64   x27        offset 104   d8
//     offset   8   x20         offset  72   x28        offset 112   d9
//     offset  16   x21         offset  80   x29        ...
//     offset  24   x22         offset  88   x30        offset 160   d15
//     offset  32   x23         offset  96   sp
//     offset  40   x24
//     offset  48   x25
//     offset  56   x26
        .globl code_point_save
        .type code_point_save, %function
code_point_save:
        stp x19, x20, [x0, #CP_X19]
        stp x21, x22, [x0, #CP_X21]
        stp x23, x24, [x0, #CP_X23]
        stp x25, x26, [x0, #CP_X25]
        stp x27, x28, [x0, #CP_X27]
        stp x29, x30, [x0, #CP_X29]
        mov x9, sp
        str x9, [x0, #CP_SP]
        stp d8, d9, [x0, #CP_D8]
        stp d10, d11, [x0, #CP_D10]
        stp d12, d13, [x0, #CP_D12]
        stp d14, d15, [x0, #CP_D14]
        mov w0, #0
        ret
        .size code_point_save, .-code_point_save

        .globl code_point_jump
        .type code_point_jump, %function
code_point_jump:
        ldp x19, x20, [x0, #CP_X19]
        ldp x21, x22, [x0, #CP_X21]
        ldp x23, x24, [x0, #CP_X23]
        ldp x25, x26, [x0, #CP_X25]
        ldp x27, x28, [x0, #CP_X27]
        ldp x29, x30, [x0, #CP_X29]
        ldr x9, [x0, #CP_SP]
        mov sp, x9
        ldp d8, d9, [x0, #CP_D8]
        ldp d10, d11, [x0, #CP_D10]
        ldp d12, d13, [x0, #CP_D12]
        ldp d14, d15, [x0, #CP_D14]
        mov w0, #1
        ret
        .size code_point_jump, .-code_point_jump

        RUNNING_LIMITS

        .section .note.GNU-stack,"",%progbits
