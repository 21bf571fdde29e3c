// SPDX-License-Identifier: MIT
// The AddressSanitizer build's view of the runtime's stacks: every move between the host
// stack, the root's machine stack and the coroutines' is announced with
// __sanitizer_start_switch_fiber / __sanitizer_finish_switch_fiber, so that the sanitizer
// always knows which stack runs (for its reports and for the stack it clears when a
// function does not return). Compiled to nothing in every other build.
#include "glue/fiber_hooks.h"

#ifdef WORD_ASAN

#include <sanitizer/common_interface_defs.h>

#include <cstddef>

#include "glue/machine.h"
#include "word/internal/coroutine_machine.h"

extern "C" Word costack_take_on_host(Word upb);
extern "C" void costack_give_on_host(Word co);
extern "C" Word console_write_on_host(Word buffer, Word count);
extern "C" Word disc_stream_opened_on_host(Word scb);
extern "C" void disc_stream_closed_on_host(Word scb, Word kept);
extern "C" Word disc_stream_left_open_on_host();

namespace {

// The host stack as the sanitizer knew it when callstart left it; empty before that.
const void* host_bottom = nullptr;
std::size_t host_size = 0;
void* host_fake_stack = nullptr;

struct Bounds {
    const void* bottom;
    std::size_t size;
};

// A created coroutine's machine stack lies below its header; the root's runs from its
// guard word to the top of its own mapping.
Bounds machine_stack_of(Word co)
{
    const CoroutineMachine* m = machine_header(co);
    const char* low = reinterpret_cast<const char*>(m->stack_low);
    if (m->stack_bytes != 0) return {low, m->stack_bytes};
    return {low, static_cast<std::size_t>(static_cast<const char*>(rt_root_machine_top) - low)};
}

// A visit of the host stack. The moves there and back are assembly, so both
// announcements are made on the host stack itself, with nothing instrumented between
// them and the moves.
struct Visit {
    void* fake_stack = nullptr;
    const void* bottom = nullptr;
    std::size_t size = 0;
    bool announced = false;
};

[[gnu::no_sanitize_address]] Visit enter_host()
{
    Visit v;
    if (host_size == 0) return v;  // before callstart, sys runs where it was called
    __sanitizer_start_switch_fiber(&v.fake_stack, host_bottom, host_size);
    __sanitizer_finish_switch_fiber(host_fake_stack, &v.bottom, &v.size);
    v.announced = true;
    return v;
}

[[gnu::no_sanitize_address]] void leave_host(const Visit& v)
{
    if (!v.announced) return;
    __sanitizer_start_switch_fiber(&host_fake_stack, v.bottom, v.size);
    __sanitizer_finish_switch_fiber(v.fake_stack, nullptr, nullptr);
}

}  // namespace

extern "C" {

[[gnu::no_sanitize_address]] Word changeco(Word* P, Word value, Word co)
{
    void* fake_stack = nullptr;
    const Bounds to = machine_stack_of(co);
    __sanitizer_start_switch_fiber(&fake_stack, to.bottom, to.size);
    Word result = changeco_switch(P, value, co);
    __sanitizer_finish_switch_fiber(fake_stack, nullptr, nullptr);
    return result;
}

[[gnu::no_sanitize_address]] WORD_SWITCH_CONVENTION Word transferco(Word frame, Word value, Word co, Word* from, Word* to, Word* globals)
{
    void* fake_stack = nullptr;
    const Bounds bounds = machine_stack_of(co);
    __sanitizer_start_switch_fiber(&fake_stack, bounds.bottom, bounds.size);
    Word result = transferco_switch(frame, value, co, from, to, globals);
    __sanitizer_finish_switch_fiber(fake_stack, nullptr, nullptr);
    return result;
}

void rt_fiber_to_root(Word* stackbase)
{
    const Bounds to = machine_stack_of(word::address_of(stackbase));
    __sanitizer_start_switch_fiber(&host_fake_stack, to.bottom, to.size);
}

void rt_fiber_on_root() { __sanitizer_finish_switch_fiber(nullptr, &host_bottom, &host_size); }

// The word-level world is left for good: its stacks need no fake frames kept.
void rt_fiber_to_host() { __sanitizer_start_switch_fiber(nullptr, host_bottom, host_size); }

void rt_fiber_on_host() { __sanitizer_finish_switch_fiber(host_fake_stack, nullptr, nullptr); }

void rt_fiber_started() { __sanitizer_finish_switch_fiber(nullptr, nullptr, nullptr); }

// The switch that changeco or transferco announced never happened; the report runs on the
// host stack.
void rt_fiber_fault_on_host()
{
    __sanitizer_finish_switch_fiber(nullptr, nullptr, nullptr);
    __sanitizer_start_switch_fiber(nullptr, host_bottom, host_size);
    __sanitizer_finish_switch_fiber(host_fake_stack, nullptr, nullptr);
}

[[gnu::no_sanitize_address]] Word rt_fiber_dosys(Word* P, Word* G)
{
    const Visit v = enter_host();
    Word result = dosys(P, G);
    leave_host(v);
    return result;
}

[[gnu::no_sanitize_address]] Word rt_fiber_costack_take(Word upb)
{
    const Visit v = enter_host();
    Word co = costack_take_on_host(upb);
    leave_host(v);
    return co;
}

[[gnu::no_sanitize_address]] void rt_fiber_costack_give(Word co)
{
    const Visit v = enter_host();
    costack_give_on_host(co);
    leave_host(v);
}

[[gnu::no_sanitize_address]] Word rt_fiber_console_write(Word buffer, Word count)
{
    const Visit v = enter_host();
    Word written = console_write_on_host(buffer, count);
    leave_host(v);
    return written;
}

[[gnu::no_sanitize_address]] Word rt_fiber_disc_stream_opened(Word scb)
{
    const Visit v = enter_host();
    Word listed = disc_stream_opened_on_host(scb);
    leave_host(v);
    return listed;
}

[[gnu::no_sanitize_address]] void rt_fiber_disc_stream_closed(Word scb, Word kept)
{
    const Visit v = enter_host();
    disc_stream_closed_on_host(scb, kept);
    leave_host(v);
}

[[gnu::no_sanitize_address]] Word rt_fiber_disc_stream_left_open()
{
    const Visit v = enter_host();
    Word scb = disc_stream_left_open_on_host();
    leave_host(v);
    return scb;
}

}  // extern "C"

#endif
