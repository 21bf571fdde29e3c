// SPDX-License-Identifier: MIT
// stamptostr over the whole word range of each field of a date stamp: it comes to an end,
// writes only its three strings, and for a stamp inside the domain (days from 1, minutes
// to 1439, ticks to 2999) gives the calendar's date, time and weekday.
//
// Input: the three words of the stamp in the first twelve bytes.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_section.h"

namespace {

const char* const weekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const month_names = "JanFebMarAprMayJunJulAugSepOctNovDec";

std::string text(Word s) { return std::string(reinterpret_cast<const char*>(&word::byte(s, 1)), word::length(s)); }

std::string two(long n) { return std::string(1, static_cast<char>('0' + n / 10 % 10)) + static_cast<char>('0' + n % 10); }

void fail(const char* what, const Word* stamp)
{
    std::fprintf(stderr, "stamptostr(%d, %d, %d): %s\n", stamp[0], stamp[1], stamp[2], what);
    std::abort();
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whatever the stamp, the strings have the shapes of a date, a time and a weekday.
void check_shapes(const std::string& date, const std::string& time, const std::string& day, const Word* stamp)
{
    bool month = false;
    for (int m = 0; m < 12; ++m) month = month || date.compare(3, 3, month_names + 3 * m, 3) == 0;
    if (date.size() != 9 || !is_digit(date[0]) || !is_digit(date[1]) || date[2] != '-' || !month || date[6] != '-' ||
        !is_digit(date[7]) || !is_digit(date[8]))
        fail("not a date", stamp);
    if (time.size() != 8 || time[2] != ':' || time[5] != ':') fail("not a time", stamp);
    for (int i : {0, 1, 3, 4, 6, 7})
        if (!is_digit(time[i])) fail("not a time", stamp);
    bool named = false;
    for (const char* w : weekdays) named = named || day == w;
    if (!named) fail("not a weekday", stamp);
}

}  // namespace

void fuzz::prepare() {}

int fuzz::one_input(const std::uint8_t* data, std::size_t size)
{
    if (size < 12) return -1;
    Word stamp = vector(2), v = vector(14);
    Word* st = word::at(stamp);
    std::memcpy(st, data, 12);
    if (call(slot::stamptostr, stamp, v) != v) fail("did not answer its vector", st);
    const std::string date = text(v), time = text(v + 5), day = text(v + 10);
    if (st[0] == 0) {
        if (date != "<unset>" || time != "<unset>" || day != "<unset>") fail("day 0 is not unset", st);
        return 0;
    }
    check_shapes(date, time, day, st);
    if (st[0] < 1 || st[1] < 0 || st[1] > 1439 || st[2] < 0 || st[2] > 2999) return 0;

    // The calendar repeats every 400 years (146097 days, whole weeks), years and their last
    // two digits included.
    using namespace std::chrono;
    const sys_days epoch = year(1978) / January / 1;
    const sys_days at = epoch + days(st[0] % 146097);
    const year_month_day ymd(at);
    const std::string want_date = two(static_cast<unsigned>(ymd.day())) + "-" +
                                  std::string(month_names + 3 * (static_cast<unsigned>(ymd.month()) - 1), 3) + "-" +
                                  two(static_cast<int>(ymd.year()) % 100);
    const std::string want_time = two(st[1] / 60) + ":" + two(st[1] % 60) + ":" + two(st[2] / 50);
    const std::string want_day = weekdays[weekday(at).c_encoding()];
    if (date != want_date || time != want_time || day != want_day) fail("not the calendar's", st);
    return 0;
}
