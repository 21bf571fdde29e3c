// SPDX-License-Identifier: MIT
// Date stamps from the clock, their three strings, and the conversion that is not there.
#include <climits>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "sys_override.h"
#include "word/sysops.h"
#include "word_test.h"

namespace {

using wt::call;

class Dates : public wt::WordTest {};

struct Strings {
    std::string date, time, weekday;
    bool operator==(const Strings&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Strings& s)
{
    return os << s.date << " " << s.time << " " << s.weekday;
}

Strings strings_of(Word v) { return {wt::text(v), wt::text(v + 5), wt::text(v + 10)}; }

Strings stamp_strings(Word days, Word minutes, Word ticks)
{
    Word stamp = wt::vec(2);
    word::at(stamp)[0] = days;
    word::at(stamp)[1] = minutes;
    word::at(stamp)[2] = ticks;
    Word v = wt::vec(14);
    EXPECT_EQ(call(slot::stamptostr, stamp, v), v);
    return strings_of(v);
}

TEST_F(Dates, StampsInTheDomain)
{
    struct Case {
        Word days, minutes, ticks;
        Strings expected;
    } cases[] = {
        {1, 0, 0, {"02-Jan-78", "00:00:00", "Monday"}},
        {59, 754, 2999, {"01-Mar-78", "12:34:59", "Wednesday"}},
        {789, 0, 0, {"29-Feb-80", "00:00:00", "Friday"}},
        {17896, 1439, 0, {"31-Dec-26", "23:59:00", "Thursday"}},
        {8035, 0, 0, {"01-Jan-00", "00:00:00", "Saturday"}},
        {365, 600, 49, {"01-Jan-79", "10:00:00", "Monday"}},
        {8094, 0, 50, {"29-Feb-00", "00:00:01", "Tuesday"}},  // 2000 is a leap year
        {44619, 0, 0, {"01-Mar-00", "00:00:00", "Monday"}},   // 2100 is not
        {0, 754, 0, {"<unset>", "<unset>", "<unset>"}},
    };
    for (const Case& c : cases) EXPECT_EQ(stamp_strings(c.days, c.minutes, c.ticks), c.expected) << c.days;
}

// Outside the domain a stamp is read as the moment it names: ticks and minutes carry, days
// before 1978 count back. Expected strings are those of that moment in the Gregorian
// calendar, which repeats every 146097 days; the extremes must end and stay in the tables.
TEST_F(Dates, StampsOutsideTheDomainNameTheirMoment)
{
    struct Case {
        Word days, minutes, ticks;
        Strings expected;
    } cases[] = {
        {-1, 0, 0, {"31-Dec-77", "00:00:00", "Saturday"}},
        {-146097, 0, 0, {"01-Jan-78", "00:00:00", "Sunday"}},
        {1, 1440, 0, {"03-Jan-78", "00:00:00", "Tuesday"}},
        {1, 0, 3000, {"02-Jan-78", "00:01:00", "Monday"}},
        {1, -1, 0, {"01-Jan-78", "23:59:00", "Sunday"}},
        {1, 0, -1, {"01-Jan-78", "23:59:59", "Sunday"}},
        {INT_MIN, INT_MIN, INT_MIN, {"18-Jan-83", "19:24:07", "Thursday"}},
        {INT_MAX, INT_MAX, INT_MAX, {"12-Dec-72", "04:34:52", "Monday"}},
    };
    for (const Case& c : cases) EXPECT_EQ(stamp_strings(c.days, c.minutes, c.ticks), c.expected) << c.days;
}

// A clock that answers timeofday with fixed seconds and milliseconds.
sys_override::Handler fixed_clock(Word seconds, Word ms)
{
    return [=](Word* P, Word& result) {
        if (P[3] != op::timeofday) return false;
        Word* t = word::at(P[4]);
        t[0] = 0;
        t[1] = seconds;
        t[2] = ms;
        t[3] = t[4] = 0;
        result = 0;
        return true;
    };
}

TEST_F(Dates, DatestampConvertsTheLocalClock)
{
    struct Case {
        Word seconds, ms;
        Word days, minutes, ticks;
    } cases[] = {
        {252460800 + 86400 + 30, 500, 1, 0, 1525},  // 00:00:30.5 on 2 January 1978
        {252460800, 999, 0, 0, 49},
        {1767225600 + 3600 * 13 + 61, 20, 17532, 781, 51},  // 13:01:01.02 on 1 January 2026
        {-100, 0, 46788, 386, 1800},  // 4294967196 s: 7 February 2106 06:26:36
    };
    for (const Case& c : cases) {
        sys_override::SysOverride clock(fixed_clock(c.seconds, c.ms));
        Word v = wt::vec(2);
        word::at(v)[0] = word::at(v)[1] = word::at(v)[2] = 77;
        EXPECT_EQ(call(slot::datestamp, v), 0);
        EXPECT_EQ(word::at(v)[0], c.days) << c.seconds;
        EXPECT_EQ(word::at(v)[1], c.minutes) << c.seconds;
        EXPECT_EQ(word::at(v)[2], c.ticks) << c.seconds;
    }
}

TEST_F(Dates, DatestringsShowsTheCurrentMoment)
{
    sys_override::SysOverride clock(fixed_clock(252460800 + 86400 + 30, 500));
    Word v = wt::vec(14);
    EXPECT_EQ(call(slot::datestrings, v), v);
    EXPECT_EQ(strings_of(v), (Strings{"02-Jan-78", "00:00:30", "Monday"}));
}

class TimeZone : public Dates {
protected:
    void SetUp() override
    {
        if (const char* tz = std::getenv("TZ")) saved_ = tz;
    }
    void TearDown() override
    {
        if (saved_) setenv("TZ", saved_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
        Dates::TearDown();
    }

private:
    std::optional<std::string> saved_;
};

// The clock is local time by the host's rules: a whole-hour offset is applied, an offset
// with minutes is not, and a zone with daylight-saving rules is one hour later all year.
TEST_F(TimeZone, DatestampFollowsTheZoneRules)
{
    struct Case {
        const char* tz;
        long shift;
    } cases[] = {
        {"UTC0", 0},
        {"JST-9", 9 * 3600},
        {"EST5EDT,M3.2.0,M11.1.0", -5 * 3600 + 3600},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 3600 + 3600},
        {"IST-5:30", 0},
        {"NST3:30NDT,M3.2.0,M11.1.0", 3600},
    };
    for (const Case& c : cases) {
        setenv("TZ", c.tz, 1);
        tzset();
        Word v = wt::vec(2);
        long before = static_cast<long>(std::time(nullptr));
        call(slot::datestamp, v);
        long after = static_cast<long>(std::time(nullptr));
        const Word* stamp = word::at(v);
        long seconds = 252460800L + stamp[0] * 86400L + stamp[1] * 60L + stamp[2] / 50;
        EXPECT_GE(seconds, before + c.shift) << c.tz;
        EXPECT_LE(seconds, after + c.shift) << c.tz;
        EXPECT_GE(stamp[1], 0);
        EXPECT_LE(stamp[1], 1439);
        EXPECT_GE(stamp[2], 0);
        EXPECT_LE(stamp[2], 2999);
    }
}

TEST_F(Dates, StringToDatIsNotImplemented)
{
    wt::CaptureStdout out;
    EXPECT_EQ(call(slot::string_to_dat, wt::str("02-Jan-78"), wt::vec(2)), FALSE);
    EXPECT_EQ(out.stop(), "function string.to.dat not implemented (BLIB)\r\n");
}

}  // namespace
