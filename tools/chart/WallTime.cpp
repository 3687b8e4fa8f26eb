/*
 * Converts between the log's time text and a count of milliseconds, with its own calendar
 * arithmetic instead of the C library's time functions. parseLogTime checks the layout, then the
 * digits, then the ranges, and fills its result only when all of them hold. wallText goes the
 * opposite way, down to whole seconds, without applying an offset.
 */
#include "tools/chart/WallTime.h"

#include <cstdio>

namespace qx::chart {

namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian calendar).
long long daysFromCivil(long long year, unsigned month, unsigned day)
{
    // Years are counted from March, so that a leap day comes last and shifts no other month;
    // January and February belong to the year before.
    year -= month <= 2 ? 1 : 0;
    // An era is 400 years, or 146097 days. Taking 399 off a negative year makes the division round
    // down instead of toward zero.
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    // The first term is the days before the month, counted from March: 0 for March, 155 / 5 = 31
    // for April, 308 / 5 = 61 for May.
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 1970-01-01 is day 719468 counted from 0000-03-01, so it comes out as 0.
    return era * 146097 + static_cast<long long>(dayOfEra) - 719468;
}

// The digits at text[at, at + count) as a number; false when one is no digit.
bool digits(const char* text, std::size_t at, std::size_t count, int* out)
{
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    *out = value;
    return true;
}

} // namespace

// Read by hand: the layout is the console's own and fixed, a log holds
// millions of these, and std::get_time knows neither milliseconds nor offsets.
bool parseLogTime(const char* text, std::size_t length, LogTime* out)
{
    // 2026-12-23T21:50:01.007+01:00
    static const char kLayout[] = "dddd-dd-ddTdd:dd:dd.ddd+dd:dd";
    // Comes before any character is read: the fixed positions below all lie within these 29
    // characters, so the text needs no terminating zero.
    if (length != sizeof kLayout - 1)
        return false;
    for (std::size_t i = 0; i < length; ++i) {
        const char want = kLayout[i];
        // Checks the separators only, with either sign at the offset; the places marked d are left
        // to digits().
        if (want == '+' ? text[i] != '+' && text[i] != '-' : want != 'd' && text[i] != want)
            return false;
    }
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millis = 0, offHours = 0, offMinutes = 0;
    if (!digits(text, 0, 4, &year) || !digits(text, 5, 2, &month) || !digits(text, 8, 2, &day)
        || !digits(text, 11, 2, &hour) || !digits(text, 14, 2, &minute) || !digits(text, 17, 2, &second)
        || !digits(text, 20, 3, &millis) || !digits(text, 24, 2, &offHours) || !digits(text, 27, 2, &offMinutes))
        return false;
    // A leap second (:60) is taken as it stands.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60 || offMinutes > 59)
        return false;
    const long long days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // The offset is not applied here. A second of 60 runs over into the next minute: 23:59:60
    // equals 00:00:00 of the following day.
    out->wall = ((days * 24 + hour) * 60 + minute) * 60000LL + second * 1000LL + millis;
    // The sign covers hours and minutes together: -01:30 is -90.
    out->offsetMinutes = (text[23] == '-' ? -1 : 1) * (offHours * 60 + offMinutes);
    return true;
}

std::string wallText(WallMs wall)
{
    long long days = wall / 86400000LL;
    long long rest = wall % 86400000LL;
    // Division rounds toward zero, so a time before 1970 is moved into the day before: -1 becomes
    // day -1 with 86399999 ms, shown as 1969-12-31 23:59:59.
    if (rest < 0) {
        rest += 86400000LL;
        --days;
    }
    // Civil date from days since 1970-01-01 (the inverse of daysFromCivil).
    const long long z = days + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days passed before dividing by 365: day 1460, the last of the era's first
    // four years, gives 1459 / 365 = 3, where 1460 / 365 would give 4.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = static_cast<long long>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
    const long long seconds = rest / 1000;
    char text[48];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02lld:%02lld:%02lld", year, month, day, seconds / 3600,
                  seconds / 60 % 60, seconds % 60);
    return text;
}

std::string offsetText(int offsetMinutes)
{
    // Split without its sign, or both / and % would carry a minus; -90 gives UTC-01:30.
    const int magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char text[16];
    std::snprintf(text, sizeof text, "UTC%c%02d:%02d", offsetMinutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return text;
}

} // namespace qx::chart
