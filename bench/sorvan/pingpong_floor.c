/* Ping-pong between the main stack and one other stack through a bare switch alone:
 * floor_switch, or with a second argument "fp", floor_switch_fp. */
#include <stdint.h>
#include <string.h>

#include "pingpong.h"

intptr_t floor_switch(void **from, void *to, intptr_t value);
intptr_t floor_switch_fp(void **from, void *to, intptr_t value);
void floor_start(void);

static void *main_position, *partner_position;

static void echo(intptr_t v)
{
    for (;;)
        v = floor_switch(&partner_position, main_position, v + 1);
}

static void echo_fp(intptr_t v)
{
    for (;;)
        v = floor_switch_fp(&partner_position, main_position, v + 1);
}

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

    /* The record that starts the partner, laid out as the chosen switch leaves one, with
     * the stack 16-byte aligned once it is popped. */
    static _Alignas(16) void *stack[8 * 1024];
    void **top = stack + sizeof stack / sizeof stack[0];
    void **record = fp ? top - 8 : top - 7;
    void **registers = fp ? record + 1 : record;
    registers[4] = (void *)(fp ? echo_fp : echo); /* rbx */
    registers[6] = (void *)floor_start;
    if (fp) {
        __asm__("stmxcsr %0" : "=m"(*(uint32_t *)record));
        __asm__("fnstcw %0" : "=m"(*((uint16_t *)record + 2)));
    }
    partner_position = record;

    intptr_t v = 0;
    double elapsed;
    if (fp)
        PING_PONG(floor_switch_fp, n, elapsed, v);
    else
        PING_PONG(floor_switch, n, elapsed, v);
    return pingpong_report(elapsed, n, (long)v, n);
}
