/*
 * Turns a time zone's standard offset from UTC into a short label such as UTC+2 or UTC-3:30.
 */
#include "Norv/Vorerev/App/Controls/TimeRangePickerZone.h"

#include "Norv/Base/SystemTimeProvider.h"

#include <QDateTime>

#include <cstdlib>

namespace Norv::Vorerev::App::Controls {

QString TimeRangePickerZone::LabelForOffset(int offsetSeconds) {
    if (offsetSeconds == 0) {
        return QStringLiteral("UTC");
    }
    const QChar sign = offsetSeconds < 0 ? QLatin1Char('-') : QLatin1Char('+');
    // The sign is already taken, so the division works on the magnitude: -12600 seconds is 210
    // minutes, giving UTC-3:30.
    const int minutesTotal = std::abs(offsetSeconds) / 60;
    const int hours = minutesTotal / 60;
    const int minutes = minutesTotal % 60;
    if (minutes != 0) {
        return QStringLiteral("UTC%1%2:%3").arg(sign).arg(hours).arg(minutes, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("UTC%1%2").arg(sign).arg(hours);
}

QString TimeRangePickerZone::LabelFor(const QTimeZone& zone, Norv::Base::Instant at) {
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(at.ToUnixMilliseconds(), QTimeZone::utc());
    // The standard offset leaves out daylight saving, so the label does not shift with summer
    // time. An invalid zone reads as UTC.
    return LabelForOffset(zone.isValid() ? zone.standardTimeOffset(when) : 0);
}

QString TimeRangePickerZone::LocalLabel(const Norv::Base::ITimeProvider& clock) {
    return LabelFor(QTimeZone::systemTimeZone(), clock.GetUtcNow());
}

QString TimeRangePickerZone::LocalOffsetLabel() {
    // Worked out on the first call and kept, so a later change of the system's zone does not show.
    static const QString label = [] {
        const Norv::Base::SystemTimeProvider clock;
        return LocalLabel(clock);
    }();
    return label;
}

} // namespace Norv::Vorerev::App::Controls
