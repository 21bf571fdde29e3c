// SPDX-License-Identifier: MIT
// Ping-pong between the main context and one Boost.Context fiber.
#include <boost/context/fiber.hpp>

#include "pingpong.h"

namespace ctx = boost::context;

// Resumes a fiber that adds one to v each time, first n / 10 times as warm-up, then n times on the
// clock. Resuming consumes the fiber object, so the returned one must be stored again.
int main(int argc, char **argv)
{
    long n = pingpong_round_trips(argc, argv);
    long v = 0;
    ctx::fiber partner{[&v](ctx::fiber &&main) {
        for (;;) {
            v++;
            main = std::move(main).resume();
        }
        return std::move(main);
    }};
    for (long i = 0; i < n / 10; i++)
        partner = std::move(partner).resume();

    v = 0;
    double start = pingpong_now();
    for (long i = 0; i < n; i++)
        partner = std::move(partner).resume();
    return pingpong_report(pingpong_now() - start, n, v, n);
}
