// SPDX-License-Identifier: MIT
/* Ping-pong between the root and one sorvan coroutine. */
#include "sorvan.h"

#include "pingpong.h"

static sorvan_word echo(sorvan_word v)
{
    for (;;)
        v = cowait(v + 1);
    return v;
}

int main(int argc, char **argv)
{
    long n = pingpong_round_trips(argc, argv);
    sorvan_co partner = createco(echo, 1000);
    sorvan_word v = 0;
    for (long i = 0; i < n / 10; i++)
        v = callco(partner, v);

    v = 0;
    double start = pingpong_now();
    for (long i = 0; i < n; i++)
        v = callco(partner, v);
    /* The partner's first answer is one more than the value it started with, and the warm-up
     * left it waiting, so each round trip adds one. */
    return pingpong_report(pingpong_now() - start, n, (long)v, n);
}
