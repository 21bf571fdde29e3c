// SPDX-License-Identifier: MIT
// Operations on clocks and time.
#include <sys/time.h>

#include <cerrno>
#include <ctime>

#include "host_ops.h"
#include "word/slots.h"
#include "word_memory.h"

namespace host_ops {

Word proctime(Word*, Word*)
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    long long micros = static_cast<long long>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
    Word ticks = static_cast<Word>(static_cast<UWord>(micros));
    // muldiv32 works on magnitudes and gives the quotient the sign of ticks, so a count
    // that has wrapped negative needs no negation of its own (which overflows at -2^31).
    Word ignored;
    return muldiv32(ticks, 1000, 1000000, &ignored);
}

// timeofday and datetime refuse a vector that is not writable word memory with -1 and
// store nothing.
Word timeofday(Word* P, Word* G)
{
    Word v = sys_arg(P, 1);
    if (!word_memory::writable_words(v, 5)) return -1;
    Word* out = word::at(v);
    tzset();
    timeval now;
    gettimeofday(&now, nullptr);
    tm local;
    localtime_r(&now.tv_sec, &local);
    out[0] = 0;
    out[1] = static_cast<Word>(now.tv_sec);
    out[2] = static_cast<Word>(now.tv_usec / 1000);
    out[3] = static_cast<Word>(-local.tm_gmtoff / 60);
    out[4] = local.tm_isdst > 0 ? 1 : 0;
    if (timezone % 3600 == 0) out[1] -= static_cast<Word>(timezone);
    if (daylight) out[1] += 3600;
    Word root = G[slot::rootnode];
    if (word_memory::readable_words(root, 30)) out[1] += 60 * word::at(root)[29];
    return 0;
}

Word sleepmicro(Word* P, Word*)
{
    Word us = sys_arg(P, 1);
    if (us <= 0) return 0;
    timespec t{us / 1000000, static_cast<long>(us % 1000000) * 1000};
    return nanosleep(&t, nullptr) == 0 ? 0 : -1;
}

Word datetime(Word* P, Word*)
{
    Word v = sys_arg(P, 1);
    if (!word_memory::writable_words(v, 6)) return -1;
    std::time_t now = std::time(nullptr);
    tm utc;
    gmtime_r(&now, &utc);
    Word* out = word::at(v);
    out[0] = utc.tm_year + 1900;
    out[1] = utc.tm_mon + 1;
    out[2] = utc.tm_mday;
    out[3] = utc.tm_hour;
    out[4] = utc.tm_min;
    out[5] = utc.tm_sec;
    return 0;
}

}  // namespace host_ops
