// SPDX-License-Identifier: MIT
// What the three assembly files share besides the record layout: the names their entries
// take in the sanitizer build, and the running coroutine's limits. Assembly only.
#pragma once

#include "glue/fiber_hooks.h"
#include "glue/machine_layout.h"

// In the AddressSanitizer build (fiber_hooks.h) the switch is changeco_switch, and changeco
// is the C++ function that announces it; the moves to and from the host stack call the
// announcing hooks. The normal build assembles none of that.
#ifdef WORD_ASAN
#define CHANGECO changeco_switch
#define TRANSFERCO transferco_switch
#define DOSYS rt_fiber_dosys
#define COSTACK_TAKE rt_fiber_costack_take
#define COSTACK_GIVE rt_fiber_costack_give
#else
#define CHANGECO changeco
#define TRANSFERCO transferco
#define DOSYS dosys
#define COSTACK_TAKE costack_take_on_host
#define COSTACK_GIVE costack_give_on_host
#endif

// The limits of the running coroutine, copied side by side from its header so that a switch
// stores both at once: no frame may reach rt_word_limit, and no word-level procedure may
// start less than machine_stack_margin above rt_machine_low, the guard word.
        .macro RUNNING_LIMITS
        .bss
        .balign 2 * HOST_WORD_BYTES
        .globl rt_word_limit
        .type rt_word_limit, %object
rt_word_limit:
        .zero HOST_WORD_BYTES
        .size rt_word_limit, HOST_WORD_BYTES
        .globl rt_machine_low
        .type rt_machine_low, %object
rt_machine_low:
        .zero HOST_WORD_BYTES
        .size rt_machine_low, HOST_WORD_BYTES
        .endm
