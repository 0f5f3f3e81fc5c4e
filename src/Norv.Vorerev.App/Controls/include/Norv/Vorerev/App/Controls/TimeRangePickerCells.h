#pragma once

#include "Norv/Vorerev/App/Controls/TimeCell.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QQmlListProperty>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace Norv::Vorerev::App::Controls {

// The allowed-hours picker's drop-down texts and its strip of 24 cells, lit by the window
// [start, end): equal hours mean the whole day, a start after the end wraps past midnight.
// The hours are clamped to 0..23 for the strip only; the picker's properties keep what the
// host set. The two fills are bound by the picker to the theme, so the strip recolours on a
// theme switch.
class TimeRangePickerCells : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int startHour READ StartHour WRITE SetStartHour NOTIFY startHourChanged)
    Q_PROPERTY(int endHour READ EndHour WRITE SetEndHour NOTIFY endHourChanged)
    Q_PROPERTY(QColor activeColor READ ActiveColor WRITE SetActiveColor NOTIFY activeColorChanged)
    Q_PROPERTY(QColor inactiveColor READ InactiveColor WRITE SetInactiveColor NOTIFY inactiveColorChanged)
    Q_PROPERTY(QStringList HourOptions READ HourOptions CONSTANT)
    Q_PROPERTY(QQmlListProperty<Norv::Vorerev::App::Controls::TimeCell> HourCells READ HourCellsProperty CONSTANT)
public:
    static constexpr int HoursPerDay = 24;

    explicit TimeRangePickerCells(QObject* parent = nullptr);

    static bool IsActive(int hour, int start, int end);
    // "00:00" to "23:00".
    static QStringList BuildHourOptions();

    int StartHour() const { return m_startHour; }
    void SetStartHour(int hour);
    int EndHour() const { return m_endHour; }
    void SetEndHour(int hour);
    const QColor& ActiveColor() const { return m_activeColor; }
    void SetActiveColor(const QColor& color);
    const QColor& InactiveColor() const { return m_inactiveColor; }
    void SetInactiveColor(const QColor& color);

    const QStringList& HourOptions() const { return m_hourOptions; }
    const QList<TimeCell*>& HourCells() const { return m_cells; }

    void RefreshCells();

signals:
    void startHourChanged();
    void endHourChanged();
    void activeColorChanged();
    void inactiveColorChanged();

private:
    QQmlListProperty<TimeCell> HourCellsProperty();

    int m_startHour = 0;
    int m_endHour = 0;
    // The fills when no theme colour is bound.
    QColor m_activeColor = QColor(0x18, 0xA8, 0x66);
    QColor m_inactiveColor = QColor(0xD1, 0xDE, 0xD5);
    QStringList m_hourOptions;
    QList<TimeCell*> m_cells;
};

} // namespace Norv::Vorerev::App::Controls
