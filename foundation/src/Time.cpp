/*
 * Reads the clock as UTC or local time and converts between calendar fields, seconds since 1970
 * and OLE dates. The conversions meet in a day count from 1970, made by DaysFromCivil and turned
 * back by CivilFromDays; OLE dates are the same count shifted by OleEpochDays. Converting to or
 * from an OLE date fails outside the years 100 to 9999.
 */
#include "ctl/Time.h"

#include <cmath>
#include <ctime>

namespace ctl {

namespace {

constexpr std::int64_t SecondsPerDay = 86400;

// Days since 1 January 1970 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // The year is counted from March, which puts the leap day last; January and February belong to
    // the year before.
    y -= m <= 2;
    // Rounds down for negative years too: -1 gives era -1 and year 399 within it.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year from 1 March, by a slope of 153 days per five months: 1 March gives 0, 1
    // January 306.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days. For 1 January 1970, era 4 and day 135080 make 584388 +
    // 135080 = 719468, hence 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Fills year, month and day; false outside the years 100 to 9999.
bool CivilFromDays(std::int64_t z, SYSTEMTIME& time)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365. On the era's last day, 146096, this gives
    // 145999 / 365 = 399; without the last term it would be 400, a year too many.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    // Months 10 and 11 from March are January and February, which is why the year below gains one
    // for them.
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
    if (year < 100 || year > 9999)
        return false;
    time.wYear = static_cast<std::uint16_t>(year);
    time.wMonth = static_cast<std::uint16_t>(m);
    time.wDay = static_cast<std::uint16_t>(d);
    return true;
}

// Day 0 of OLE dates, which is -25569 counted from 1970.
const std::int64_t OleEpochDays = DaysFromCivil(1899, 12, 30);
constexpr double MinOleDate = -657434.0;  // 1 January 100
constexpr double MaxOleDate = 2958466.0;  // 1 January 10000, excluded

bool DaysInMonthOk(const SYSTEMTIME& t)
{
    static constexpr unsigned char days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is tested before it indexes the table. February passes with 29 days here; the leap
    // rule below then refuses it for 1900 but not for 2000.
    if (t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 || t.wDay > days[t.wMonth - 1])
        return false;
    const bool leap = (t.wYear % 4 == 0 && t.wYear % 100 != 0) || t.wYear % 400 == 0;
    return !(t.wMonth == 2 && t.wDay == 29 && !leap);
}

// Seconds since 1970 of a valid time; milliseconds are dropped.
std::int64_t ToUnixSeconds(const SYSTEMTIME& t)
{
    return DaysFromCivil(t.wYear, t.wMonth, t.wDay) * SecondsPerDay + t.wHour * 3600 + t.wMinute * 60 + t.wSecond;
}

// Fills the time from seconds since 1970; false (time untouched) outside the
// years 100 to 9999.
bool FromUnixSeconds(std::int64_t seconds, SYSTEMTIME& time)
{
    // Rounds down before 1970 as well, so the rest stays within 0 to 86399: second -1 is day -1
    // with rest 86399, or 23:59:59 on 31 December 1969.
    const std::int64_t days = seconds >= 0 ? seconds / SecondsPerDay : -((-seconds + SecondsPerDay - 1) / SecondsPerDay);
    const std::int64_t rest = seconds - days * SecondsPerDay;
    SYSTEMTIME result;
    if (!CivilFromDays(days, result))
        return false;
    // 1 January 1970 was a Thursday.
    result.wDayOfWeek = static_cast<std::uint16_t>(((days % 7) + 11) % 7);
    result.wHour = static_cast<std::uint16_t>(rest / 3600);
    result.wMinute = static_cast<std::uint16_t>(rest / 60 % 60);
    result.wSecond = static_cast<std::uint16_t>(rest % 60);
    result.wMilliseconds = 0;
    time = result;
    return true;
}

void FromTm(const std::tm& tm, long nanoseconds, SYSTEMTIME& time)
{
    time.wYear = static_cast<std::uint16_t>(tm.tm_year + 1900);
    time.wMonth = static_cast<std::uint16_t>(tm.tm_mon + 1);
    time.wDayOfWeek = static_cast<std::uint16_t>(tm.tm_wday);
    time.wDay = static_cast<std::uint16_t>(tm.tm_mday);
    time.wHour = static_cast<std::uint16_t>(tm.tm_hour);
    time.wMinute = static_cast<std::uint16_t>(tm.tm_min);
    // A leap second is reported as 59, as SystemTimeToVariantTime refuses anything higher.
    time.wSecond = static_cast<std::uint16_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    time.wMilliseconds = static_cast<std::uint16_t>(nanoseconds / 1000000);
}

}  // namespace

void GetSystemTime(SYSTEMTIME& time)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm tm{};
    gmtime_r(&now.tv_sec, &tm);
    FromTm(tm, now.tv_nsec, time);
}

void GetLocalTime(SYSTEMTIME& time)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm tm{};
    localtime_r(&now.tv_sec, &tm);
    FromTm(tm, now.tv_nsec, time);
}

bool SystemTimeToVariantTime(const SYSTEMTIME& time, double& date)
{
    if (time.wYear < 100 || time.wYear > 9999 || !DaysInMonthOk(time) || time.wHour > 23 || time.wMinute > 59 ||
        time.wSecond > 59)
        return false;
    const std::int64_t days = DaysFromCivil(time.wYear, time.wMonth, time.wDay) - OleEpochDays;
    const double fraction = (time.wHour * 3600.0 + time.wMinute * 60.0 + time.wSecond) / SecondsPerDay;
    // Before day 0 the time still counts forward but is stored as a larger negative fraction:
    // 06:00 on 29 December 1899 is -1.25.
    date = days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
    return true;
}

bool VariantTimeToSystemTime(double date, SYSTEMTIME& time)
{
    if (!std::isfinite(date) || date < MinOleDate || date >= MaxOleDate)
        return false;
    // The whole part names the day, the fraction's magnitude the time on it.
    const double whole = std::trunc(date);
    const std::int64_t days = static_cast<std::int64_t>(whole) + OleEpochDays;
    // Rounding may give a full 86400, which the sum below carries into the next day: 1.999999
    // becomes midnight on 1 January 1900.
    const std::int64_t seconds = std::llround(std::fabs(date - whole) * SecondsPerDay);
    return FromUnixSeconds(days * SecondsPerDay + seconds, time);
}

void Time::ToLocal()
{
    double date = 0;
    // Serves as the validity check only; the date itself is not used, and an invalid time stays as
    // it is.
    if (!SystemTimeToVariantTime(*this, date))
        return;
    // The offset east of UTC in force now (standard or daylight time), used
    // whatever the date being converted.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // On success the weekday is worked out anew and the milliseconds become 0.
    FromUnixSeconds(ToUnixSeconds(*this) + local.tm_gmtoff, *this);
}

}  // namespace ctl
