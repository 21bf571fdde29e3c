// SPDX-License-Identifier: MIT
/* Ping-pong between the main context and one glibc ucontext context. */
#include <ucontext.h>

#include "pingpong.h"

static ucontext_t main_context, partner_context;
static long v;

static void partner(void)
{
    for (;;) {
        v++;
        swapcontext(&partner_context, &main_context);
    }
}

/* Apart from main, so that no variable of main lives across getcontext. */
static __attribute__((noinline)) void make_partner(void)
{
    static char stack[64 * 1024];
    getcontext(&partner_context);
    partner_context.uc_stack.ss_sp = stack;
    partner_context.uc_stack.ss_size = sizeof stack;
    partner_context.uc_link = NULL;
    makecontext(&partner_context, partner, 0);
}

int main(int argc, char **argv)
{
    long n = pingpong_round_trips(argc, argv);
    make_partner();
    for (long i = 0; i < n / 10; i++)
        swapcontext(&main_context, &partner_context);

    v = 0;
    double start = pingpong_now();
    for (long i = 0; i < n; i++)
        swapcontext(&main_context, &partner_context);
    return pingpong_report(pingpong_now() - start, n, v, n);
}
