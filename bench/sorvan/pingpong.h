// SPDX-License-Identifier: MIT
/* What the four ping-pong programs share: the round-trip count from the command line, a
 * monotonic clock, and one output line, the nanoseconds per switch (two per round trip). */
#ifndef PINGPONG_H
#define PINGPONG_H

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static inline long pingpong_round_trips(int argc, char **argv)
{
    long n = argc > 1 ? strtol(argv[1], NULL, 10) : 10000000;
    return n > 0 ? n : 10000000;
}

static inline double pingpong_now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e9 + (double)t.tv_nsec;
}

/* The programs check their final value so that a broken switch cannot report a time. */
static inline int pingpong_report(double elapsed_ns, long round_trips, long got, long expected)
{
    if (got != expected) {
        fprintf(stderr, "ping-pong ended with %ld, expected %ld\n", got, expected);
        return 1;
    }
    printf("%.3f\n", elapsed_ns / (2.0 * (double)round_trips));
    return 0;
}

#endif
