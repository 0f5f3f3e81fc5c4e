/*
 * Stores ready-made tile texts and tones and tells QML when one of them changes. C++ test code
 * calls a setter, the setter stores a differing value and emits that property's signal, and the
 * bindings read the getter again. The properties have no WRITE part, so QML cannot assign them.
 * Nothing is computed from anything else: related texts and tones must each be set by the caller.
 */
#pragma once

#include "Norv/Vorerev/App/AppEnums.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/CommandBase.h"
#include "Norv/Vorerev/App/RowListModel.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace Norv::Testing::Ui {

// The History screen's view model as its KPI tiles read it. Stand-in for `ExecutionLogViewModel`: its members by the names the controls read;
// the test sets every value with the Set functions, which notify on a change.
class FakeExecutionLogViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString KpiSetsValue READ KpiSetsValue NOTIFY KpiSetsValueChanged)
    Q_PROPERTY(QString KpiSetsDelta READ KpiSetsDelta NOTIFY KpiSetsDeltaChanged)
    Q_PROPERTY(QString KpiPnlValue READ KpiPnlValue NOTIFY KpiPnlValueChanged)
    Q_PROPERTY(QString KpiPnlDelta READ KpiPnlDelta NOTIFY KpiPnlDeltaChanged)
    Q_PROPERTY(QString KpiWinRateValue READ KpiWinRateValue NOTIFY KpiWinRateValueChanged)
    Q_PROPERTY(QString KpiWinRateDelta READ KpiWinRateDelta NOTIFY KpiWinRateDeltaChanged)
    Q_PROPERTY(QString KpiLatencyValue READ KpiLatencyValue NOTIFY KpiLatencyValueChanged)
    Q_PROPERTY(QString KpiLatencyDelta READ KpiLatencyDelta NOTIFY KpiLatencyDeltaChanged)
    Q_PROPERTY(QString KpiFailedValue READ KpiFailedValue NOTIFY KpiFailedValueChanged)
    Q_PROPERTY(Norv::Vorerev::App::KpiTone KpiPnlTone READ KpiPnlTone NOTIFY KpiPnlToneChanged)
    Q_PROPERTY(Norv::Vorerev::App::KpiTone KpiFailedTone READ KpiFailedTone NOTIFY KpiFailedToneChanged)
public:
    using QObject::QObject;

    QString KpiSetsValue() const { return m_KpiSetsValue; }
    // The setters below share this pattern: an equal value returns early, so setting "12" twice
    // emits one signal, and a test that counts signals sees real changes only.
    void SetKpiSetsValue(const QString& value) {
        if (m_KpiSetsValue == value) {
            return;
        }
        // Stored before the signal, because directly connected slots and bindings call the getter
        // while the emit is still running.
        m_KpiSetsValue = value;
        emit KpiSetsValueChanged();
    }
    QString KpiSetsDelta() const { return m_KpiSetsDelta; }
    // Value and delta are announced separately, so between the two calls QML briefly shows the new
    // value beside the old delta.
    void SetKpiSetsDelta(const QString& value) {
        if (m_KpiSetsDelta == value) {
            return;
        }
        m_KpiSetsDelta = value;
        emit KpiSetsDeltaChanged();
    }
    QString KpiPnlValue() const { return m_KpiPnlValue; }
    // The text is not parsed: setting "-12.50" leaves KpiPnlTone as it was, so the test sets the
    // tone as well.
    void SetKpiPnlValue(const QString& value) {
        if (m_KpiPnlValue == value) {
            return;
        }
        m_KpiPnlValue = value;
        emit KpiPnlValueChanged();
    }
    QString KpiPnlDelta() const { return m_KpiPnlDelta; }
    void SetKpiPnlDelta(const QString& value) {
        if (m_KpiPnlDelta == value) {
            return;
        }
        m_KpiPnlDelta = value;
        emit KpiPnlDeltaChanged();
    }
    QString KpiWinRateValue() const { return m_KpiWinRateValue; }
    // Taken as finished text, including any percent sign; no range is enforced.
    void SetKpiWinRateValue(const QString& value) {
        if (m_KpiWinRateValue == value) {
            return;
        }
        m_KpiWinRateValue = value;
        emit KpiWinRateValueChanged();
    }
    QString KpiWinRateDelta() const { return m_KpiWinRateDelta; }
    void SetKpiWinRateDelta(const QString& value) {
        if (m_KpiWinRateDelta == value) {
            return;
        }
        m_KpiWinRateDelta = value;
        emit KpiWinRateDeltaChanged();
    }
    QString KpiLatencyValue() const { return m_KpiLatencyValue; }
    // The unit is part of the text, as there is no separate unit property on this class.
    void SetKpiLatencyValue(const QString& value) {
        if (m_KpiLatencyValue == value) {
            return;
        }
        m_KpiLatencyValue = value;
        emit KpiLatencyValueChanged();
    }
    QString KpiLatencyDelta() const { return m_KpiLatencyDelta; }
    void SetKpiLatencyDelta(const QString& value) {
        if (m_KpiLatencyDelta == value) {
            return;
        }
        m_KpiLatencyDelta = value;
        emit KpiLatencyDeltaChanged();
    }
    QString KpiFailedValue() const { return m_KpiFailedValue; }
    // This tile has a value and a tone but no delta, so there is no matching delta setter.
    void SetKpiFailedValue(const QString& value) {
        if (m_KpiFailedValue == value) {
            return;
        }
        m_KpiFailedValue = value;
        emit KpiFailedValueChanged();
    }
    Norv::Vorerev::App::KpiTone KpiPnlTone() const { return m_KpiPnlTone; }
    // Independent of the sign of the value or delta text, which lets a test pair any tone with any
    // figure.
    void SetKpiPnlTone(Norv::Vorerev::App::KpiTone value) {
        if (m_KpiPnlTone == value) {
            return;
        }
        m_KpiPnlTone = value;
        emit KpiPnlToneChanged();
    }
    Norv::Vorerev::App::KpiTone KpiFailedTone() const { return m_KpiFailedTone; }
    void SetKpiFailedTone(Norv::Vorerev::App::KpiTone value) {
        if (m_KpiFailedTone == value) {
            return;
        }
        m_KpiFailedTone = value;
        emit KpiFailedToneChanged();
    }

signals:
    // The signals carry no value; a listener reads the getter to learn it. Each property has its
    // own signal, so one change does not make the other tiles evaluate again.
    void KpiSetsValueChanged();
    void KpiSetsDeltaChanged();
    void KpiPnlValueChanged();
    void KpiPnlDeltaChanged();
    void KpiWinRateValueChanged();
    void KpiWinRateDeltaChanged();
    void KpiLatencyValueChanged();
    void KpiLatencyDeltaChanged();
    void KpiFailedValueChanged();
    void KpiPnlToneChanged();
    void KpiFailedToneChanged();

private:
    // Starts as a null string, which Qt treats as equal to an empty one. Setting an empty text on
    // a fresh object therefore emits nothing.
    QString m_KpiSetsValue;
    QString m_KpiSetsDelta;
    QString m_KpiPnlValue;
    QString m_KpiPnlDelta;
    QString m_KpiWinRateValue;
    QString m_KpiWinRateDelta;
    QString m_KpiLatencyValue;
    QString m_KpiLatencyDelta;
    QString m_KpiFailedValue;
    // The braces give the enum its zero value instead of leaving it undefined. Setting that same
    // tone first is no change and stays silent.
    Norv::Vorerev::App::KpiTone m_KpiPnlTone{};
    Norv::Vorerev::App::KpiTone m_KpiFailedTone{};
};

} // namespace Norv::Testing::Ui
