// SPDX-License-Identifier: MIT
#include <stdio.h>
#include <sorvan.h>
static sorvan_word fibonacci(sorvan_word a) {
    // Here b - a recovers the old b, so (1, 2) steps to (2, 3).
    for (sorvan_word b = 1;; b += a, a = b - a) cowait(a);
    return 0;
}
int main(void) {
    sorvan_co fib = createco(fibonacci, 1000);
    // Only the first 0 matters, seeding a.
    for (int i = 0; i < 10; i++) printf("%ld%c", (long)callco(fib, 0), i < 9 ? ' ' : '\n');
}
