#include "orvane/commpages/AutomationDate.h"

#include <QLocale>

#include <cmath>

namespace commpages {

namespace {

// The automation dates of 1 January 100 and of the day after 31 December 9999.
constexpr double kFirstDay = -657434.0;
constexpr double kPastLastDay = 2958466.0;
constexpr qint64 kSecondsPerDay = 86400;

}  // namespace

std::optional<QDateTime> FromAutomationDate(double date)
{
    if (!std::isfinite(date) || date < kFirstDay || date >= kPastLastDay) {
        return std::nullopt;
    }
    // The whole part counts days from the base in either direction; the
    // fraction is the time on that day, also for days before the base.
    const double whole = std::trunc(date);
    const qint64 seconds = std::llround(std::fabs(date - whole) * static_cast<double>(kSecondsPerDay));
    const QDate day = QDate(1899, 12, 30).addDays(static_cast<qint64>(whole));
    // Kept as a wall-clock value: a local time that a clock change skips
    // still shows as the engine wrote it.
    return QDateTime(day, QTime(0, 0), Qt::UTC).addSecs(seconds);
}

QString FormatAutomationDate(double date, DateStyle style)
{
    const auto value = FromAutomationDate(date);
    if (!value) {
        return {};
    }
    return QLocale::c().toString(*value, style == DateStyle::Padded ? QStringLiteral("MM/dd/yyyy hh:mm AP")
                                                                    : QStringLiteral("M/d/yyyy hh:mm AP"));
}

QString FormatDuration(qint64 seconds)
{
    if (seconds < 0) {
        return {};
    }
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace commpages
