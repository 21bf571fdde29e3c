// SPDX-License-Identifier: MIT
// valgrind's client requests, where its headers are installed: a few instructions that do
// nothing outside valgrind, so they stay compiled in. They are made only when a stack is
// mapped, taken or given back, never at a switch.
#pragma once

#if __has_include(<valgrind/valgrind.h>) && __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#include <valgrind/valgrind.h>
#else
#define VALGRIND_STACK_REGISTER(start, end) 0u
#define VALGRIND_STACK_DEREGISTER(id) ((void)(id))
#define VALGRIND_MAKE_MEM_DEFINED(start, bytes) ((void)(start), (void)(bytes))
#endif
