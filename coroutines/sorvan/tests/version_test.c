// SPDX-License-Identifier: MIT
/* The version macros of sorvan.h against the version the build read from the VERSION file,
 * handed in as EXPECTED_MAJOR, EXPECTED_MINOR, EXPECTED_PATCH and EXPECTED_STRING. */
#include "sorvan.h"

#include <stdio.h>
#include <string.h>

#if !defined(EXPECTED_MAJOR) || !defined(EXPECTED_MINOR) || !defined(EXPECTED_PATCH) || \
    !defined(EXPECTED_STRING)
#error "the build passes the expected version"
#endif

static int failures;

static void check(const char *macro, long actual, long expected)
{
    if (actual != expected) {
        fprintf(stderr, "%s is %ld, the project version says %ld\n", macro, actual, expected);
        failures++;
    }
}

int main(void)
{
    /* 1. Each part, and the number made of them. */
    check("SORVAN_VERSION_MAJOR", SORVAN_VERSION_MAJOR, EXPECTED_MAJOR);
    check("SORVAN_VERSION_MINOR", SORVAN_VERSION_MINOR, EXPECTED_MINOR);
    check("SORVAN_VERSION_PATCH", SORVAN_VERSION_PATCH, EXPECTED_PATCH);
    check("SORVAN_VERSION", SORVAN_VERSION,
          EXPECTED_MAJOR * 10000L + EXPECTED_MINOR * 100L + EXPECTED_PATCH);
    /* 2. The text, which must name the same release as the number. */
    if (strcmp(SORVAN_VERSION_STRING, EXPECTED_STRING) != 0) {
        fprintf(stderr, "SORVAN_VERSION_STRING is \"%s\", the project version says \"%s\"\n",
                SORVAN_VERSION_STRING, EXPECTED_STRING);
        failures++;
    }
    return failures != 0;
}
