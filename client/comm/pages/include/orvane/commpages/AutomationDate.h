#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <optional>

// The engine hands dates over as automation dates: days since 30 December
// 1899, the fraction being the time of day (also for dates before that day).
// The pages show them in two fixed forms and a call's length as a time.
namespace commpages {

enum class DateStyle {
    // "mm/dd/yyyy hh:mm AM/PM": month and day with leading zeros.
    Padded,
    // "m/d/yyyy hh:mm AMPM": month and day without leading zeros.
    Short,
};

// The date and time of an automation date (as the wall clock shows it), to the nearest second; none
// for a value that is not a number or lies outside the years 100 to 9999.
std::optional<QDateTime> FromAutomationDate(double date);

// The date in the given form; empty for a date FromAutomationDate refuses.
QString FormatAutomationDate(double date, DateStyle style);

// A length in seconds as "hh:mm:ss"; the hours go on past 24 (one day, one
// hour, one minute and one second is "25:01:01"). Empty for a negative length.
QString FormatDuration(qint64 seconds);

}  // namespace commpages
