#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace Norv::Testing::Ui {

// Makes real strategy-instance rows for QML tests and gallery pages and changes them as the
// strategy-instance service does (each setter announces what it announces there). Rows belong
// to the builder. Values by the row's member names: Id, TypeCode, Name, Label, BrokerLine,
// Symbol, StartedAt (text), EntryDirection (0 auto, 1 A long, 2 A short), Accounts (a list of
// {accountId, login, broker, server, platform, color, leg}), HasConfig (bool), Settings, and
// the observable State (number), Runtime, EndedAt (text or null), EndedAtUtc (milliseconds
// since 1970 or a date, or null), Filled, RealizedPnl, FloatingPnl, BasisALong, BasisAShort
// (decimal texts) and the flags IsPaused, IsParked, NeedsAttention, CanResume,
// IsRuntimeManualIntervention, IsEndedNoPosition and IsEndedRecoverable.
class InstanceRowBuilder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    Q_INVOKABLE QObject* make(const QVariantMap& values);
    // An unknown name or a value of the wrong kind fails loudly: a test asked for it.
    Q_INVOKABLE void set(QObject* row, const QString& name, const QVariant& value);
    // A change notification for `name` with nothing changed, as the row's owner may raise one.
    Q_INVOKABLE void announce(QObject* row, const QString& name);
};

} // namespace Norv::Testing::Ui
