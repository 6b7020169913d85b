#pragma once

#include <cstdint>

namespace ctl {

// A calendar date and time of day, 16 bits a field, as the engine's records and
// the cache hold it.
struct SYSTEMTIME {
    std::uint16_t wYear = 0;
    std::uint16_t wMonth = 0;      // 1 to 12
    std::uint16_t wDayOfWeek = 0;  // 0 Sunday to 6 Saturday
    std::uint16_t wDay = 0;        // 1 to 31
    std::uint16_t wHour = 0;
    std::uint16_t wMinute = 0;
    std::uint16_t wSecond = 0;
    std::uint16_t wMilliseconds = 0;
};

// The current time in UTC and in local time.
void GetSystemTime(SYSTEMTIME& time);
void GetLocalTime(SYSTEMTIME& time);

// OLE automation dates: days since 30 December 1899, the fraction the time of day
// (for dates before that day the fraction still counts forward from midnight).
// Milliseconds are not carried; a date converts to the nearest whole second.
// Both return false and leave the output alone for a value that is no valid
// date between the years 100 and 9999.
bool SystemTimeToVariantTime(const SYSTEMTIME& time, double& date);
bool VariantTimeToSystemTime(double date, SYSTEMTIME& time);

// Holds one SYSTEMTIME; users fill it with the current local or UTC time.
class Time : public SYSTEMTIME {
public:
    Time() = default;
    explicit Time(const SYSTEMTIME& time) : SYSTEMTIME(time) {}
    virtual ~Time() = default;

    // Converts the held time from UTC to local time in place, with the offset
    // from UTC in force now, whatever the date being converted. Milliseconds are
    // lost on the way (the time goes through an OLE date). An invalid time is
    // left unchanged.
    void ToLocal();
};

}  // namespace ctl
