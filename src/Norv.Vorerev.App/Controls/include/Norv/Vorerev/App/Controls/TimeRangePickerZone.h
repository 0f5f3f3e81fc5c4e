#pragma once

// moc cannot read the standard library's concepts, which these headers pull in.
#ifndef Q_MOC_RUN
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/Instant.h"
#endif

#include <QObject>
#include <QString>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>

namespace Norv::Vorerev::App::Controls {

// The chip text of the allowed-hours picker: the standard offset of a time zone from UTC
// (summer time is not applied), "UTC", "UTC+8", "UTC-3:30". In QML the singleton gives the
// machine's label, read once per process.
class TimeRangePickerZone final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString localOffsetLabel READ LocalOffsetLabel CONSTANT)
public:
    using QObject::QObject;

    // A pure function of the offset in seconds east of UTC.
    static QString LabelForOffset(int offsetSeconds);
    // The zone's standard offset at the instant.
    static QString LabelFor(const QTimeZone& zone, Norv::Base::Instant at);
    // The machine's zone at the clock's current time.
    static QString LocalLabel(const Norv::Base::ITimeProvider& clock);

    static QString LocalOffsetLabel();
};

} // namespace Norv::Vorerev::App::Controls
