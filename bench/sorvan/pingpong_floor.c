// SPDX-License-Identifier: MIT
/* Ping-pong between the main stack and one other stack through the bare switch alone:
 * bare_switch, or with a second argument "fp", bare_switch_fp. */
#include <string.h>

#include "bare_switch.h"
#include "pingpong.h"

// Passes a value back and forth between two stacks, the partner adding one each time. Each side
// saves its position in its own variable here and loads the other's, so partner_position must hold
// the record from bare_fresh before the first switch.
static void *main_position, *partner_position;

static void echo(intptr_t v)
{
    for (;;)
        v = bare_switch(&partner_position, main_position, v + 1);
}

// Kept apart from echo because the two switches save different records, so a stack must be
// continued by the same switch that left it.
static void echo_fp(intptr_t v)
{
    for (;;)
        v = bare_switch_fp(&partner_position, main_position, v + 1);
}

// Runs n / 10 round trips before the clock starts, then resets v so that the n timed ones must end
// at exactly n.
#define PING_PONG(switch_function, n, elapsed, v)                                          \
    do {                                                                                   \
        for (long i = 0; i < n / 10; i++)                                                  \
            v = switch_function(&main_position, partner_position, v);                      \
        v = 0;                                                                             \
        double start = pingpong_now();                                                     \
        for (long i = 0; i < n; i++)                                                       \
            v = switch_function(&main_position, partner_position, v);                      \
        elapsed = pingpong_now() - start;                                                  \
    } while (0)

int main(int argc, char **argv)
{
    long n = pingpong_round_trips(argc, argv);
    int fp = argc > 2 && strcmp(argv[2], "fp") == 0;

    static _Alignas(16) void *stack[8 * 1024];
    partner_position = bare_fresh(stack, sizeof stack, fp ? echo_fp : echo, fp);

    intptr_t v = 0;
    double elapsed;
    if (fp)
        PING_PONG(bare_switch_fp, n, elapsed, v);
    else
        PING_PONG(bare_switch, n, elapsed, v);
    return pingpong_report(elapsed, n, (long)v, n);
}
