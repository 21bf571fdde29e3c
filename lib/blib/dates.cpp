// SPDX-License-Identifier: MIT
// Date stamps: days, minutes and ticks from 1 January 1978, read from the local clock and
// turned into the strings "DD-MMM-YY", "HH:MM:SS" and the weekday's name.
#include <cstdint>

#include "blib_tables.h"
#include "word/packed.h"
#include "word/slots.h"
#include "word/sysops.h"

namespace {

constexpr Word seconds_1970_to_1978 = 252460800;
constexpr Word ten_thousand_days = 864000000;
constexpr Word ticks_per_minute = 3000;
constexpr Word minutes_per_day = 1440;
// The Gregorian calendar repeats every 400 years, which are a whole number of weeks.
constexpr std::int64_t days_per_400_years = 146097;

constexpr Word ordinary_days[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
constexpr Word leap_days[13] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};

// Date strings: three packed strings of five words each.
constexpr int date_words = 0;
constexpr int time_words = 5;
constexpr int weekday_words = 10;

bool isleapyear(Word y)
{
    if (y % 400 == 0) return true;
    if (y % 100 == 0) return false;
    return y % 4 == 0;
}

void copy_string(Word from, Word to)
{
    Word n = word::length(from) / 4;
    for (Word i = 0; i <= n; ++i) word::at(to)[i] = word::at(from)[i];
}

Word weekday_name(Word day)
{
    const Word names[7] = {"Sunday"_ps,   "Monday"_ps, "Tuesday"_ps, "Wednesday"_ps,
                           "Thursday"_ps, "Friday"_ps, "Saturday"_ps};
    return names[day];
}

inline unsigned char digit(std::int64_t n) { return static_cast<unsigned char>('0' + n); }

// Division rounding down, so that a negative count borrows from the next larger unit.
inline std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }
inline std::int64_t floor_mod(std::int64_t a, std::int64_t b) { return a - floor_div(a, b) * b; }

Word datestamp(Word* P, Word v, Word)
{
    Frame<9> F(P);
    F.callg(slot::sys, op::timeofday, F.address(4));
    Word days = 0;
    // The clock is read as an unsigned count: each step adds 10000 days' worth of seconds
    // back, modulo 2 to the 32, until the difference is positive as a signed word.
    UWord secs = static_cast<UWord>(F[5]) - static_cast<UWord>(seconds_1970_to_1978);
    while (static_cast<Word>(secs) < 0) {
        secs -= static_cast<UWord>(ten_thousand_days);
        days += 10000;
    }
    days += static_cast<Word>(secs / 86400);
    secs %= 86400;
    Word mins = static_cast<Word>(secs / 60);
    Word ms = static_cast<Word>(secs % 60) * 1000 + F[6];
    Word* out = word::at(v);
    out[0] = days;
    out[1] = mins;
    out[2] = ms * 50 / 1000;
    return 0;
}

// A stamp outside the domain (a negative day count, minutes beyond 1439, ticks beyond 2999
// or below 0) is read as the moment it names: ticks carry into minutes and minutes into
// days, and days before 1978 count back through the calendar. Only day 0 as given means
// unset. Working on the day within a 400-year cycle keeps the year walk short and the year
// within four digits without changing any string.
Word stamptostr(Word* P, Word stamp, Word v)
{
    Frame<5> F(P);
    const Word* st = word::at(stamp);
    if (st[0] == 0) {
        for (int at : {date_words, time_words, weekday_words}) copy_string("<unset>"_ps, v + at);
        return v;
    }
    std::int64_t minutes = static_cast<std::int64_t>(st[1]) + floor_div(st[2], ticks_per_minute);
    std::int64_t ticks = floor_mod(st[2], ticks_per_minute);
    std::int64_t days = static_cast<std::int64_t>(st[0]) + floor_div(minutes, minutes_per_day);
    minutes = floor_mod(minutes, minutes_per_day);
    Word weekday = static_cast<Word>(floor_mod(days, 7));

    copy_string("DD-MMM-YY"_ps, v + date_words);
    copy_string("HH:MM:SS"_ps, v + time_words);
    Word d = static_cast<Word>(floor_mod(days, days_per_400_years)) + 1;
    Word year = 1978;
    for (Word length; d > (length = isleapyear(year) ? 366 : 365); ++year) d -= length;

    Word date = v + date_words;
    word::byte(date, 8) = digit(year / 10 % 10);
    word::byte(date, 9) = digit(year % 10);
    const Word* table = isleapyear(year) ? leap_days : ordinary_days;
    Word month = 1;
    while (table[month] < d) ++month;
    Word months = "JanFebMarAprMayJunJulAugSepOctNovDec"_ps;
    for (Word i = 0; i < 3; ++i) word::byte(date, 4 + i) = word::byte(months, 3 * month - 2 + i);
    Word day = d - table[month - 1];
    word::byte(date, 1) = digit(day / 10);
    word::byte(date, 2) = digit(day % 10);

    Word time = v + time_words;
    std::int64_t hours = minutes / 60, mins = minutes % 60, secs = ticks / 50;
    word::byte(time, 1) = digit(hours / 10);
    word::byte(time, 2) = digit(hours % 10);
    word::byte(time, 4) = digit(mins / 10);
    word::byte(time, 5) = digit(mins % 10);
    word::byte(time, 7) = digit(secs / 10 % 10);
    word::byte(time, 8) = digit(secs % 10);

    copy_string(weekday_name(weekday), v + weekday_words);
    return v;
}

Word datestrings(Word* P, Word v, Word)
{
    Frame<7> F(P);
    F.callg(slot::datestamp, F.address(4));
    return F.callg(slot::stamptostr, F.address(4), v);
}

Word string_to_dat(Word* P, Word, Word)
{
    Frame<3> F(P);
    F.callg(slot::conwritefmt, "function string.to.dat not implemented (BLIB)\n"_ps);
    return FALSE;
}

const SlotBinding procedures[] = {
    {slot::datestrings, datestrings},
    {slot::datestamp, datestamp},
    {slot::stamptostr, stamptostr},
    {slot::string_to_dat, string_to_dat},
};

}  // namespace

const SlotTable blib::dates_table = procedures;
