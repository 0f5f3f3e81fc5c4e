/*
 * Keeps one cell per hour of the day, coloured by whether its hour falls in the chosen range. The
 * constructor makes the cells once, and later changes only repaint them. A setter that gets a new
 * value stores it, emits its signal and then calls RefreshCells, so directly connected handlers
 * run before the cells take their new colours.
 */
#include "Norv/Vorerev/App/Controls/TimeRangePickerCells.h"

#include <algorithm>

namespace Norv::Vorerev::App::Controls {

TimeRangePickerCells::TimeRangePickerCells(QObject* parent)
    : QObject(parent), m_hourOptions(BuildHourOptions()) {
    m_cells.reserve(HoursPerDay);
    for (int hour = 0; hour < HoursPerDay; ++hour) {
        // The picker is the parent and so owns the cell; the list only points to it.
        auto* cell = new TimeCell(this);
        cell->SetHour(hour);
        cell->SetBrush(m_inactiveColor);
        m_cells.append(cell);
    }
    RefreshCells();
}

bool TimeRangePickerCells::IsActive(int hour, int start, int end) {
    // Equal bounds mean the whole day, not an empty range.
    if (start == end) {
        return true;
    }
    if (start < end) {
        return start <= hour && hour < end;
    }
    // The range runs past midnight: 22 to 6 covers 22, 23 and 0 to 5, with the end hour left out.
    return hour >= start || hour < end;
}

QStringList TimeRangePickerCells::BuildHourOptions() {
    QStringList options;
    options.reserve(HoursPerDay);
    for (int hour = 0; hour < HoursPerDay; ++hour) {
        options.append(QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0')));
    }
    return options;
}

void TimeRangePickerCells::SetStartHour(int hour) {
    if (hour == m_startHour) {
        return;
    }
    m_startHour = hour;
    emit startHourChanged();
    RefreshCells();
}

void TimeRangePickerCells::SetEndHour(int hour) {
    if (hour == m_endHour) {
        return;
    }
    m_endHour = hour;
    emit endHourChanged();
    RefreshCells();
}

void TimeRangePickerCells::SetActiveColor(const QColor& color) {
    if (color == m_activeColor) {
        return;
    }
    m_activeColor = color;
    emit activeColorChanged();
    RefreshCells();
}

void TimeRangePickerCells::SetInactiveColor(const QColor& color) {
    if (color == m_inactiveColor) {
        return;
    }
    m_inactiveColor = color;
    emit inactiveColorChanged();
    RefreshCells();
}

void TimeRangePickerCells::RefreshCells() {
    // Only these local copies are clamped; the stored hours stay as they were set.
    const int start = std::clamp(m_startHour, 0, HoursPerDay - 1);
    const int end = std::clamp(m_endHour, 0, HoursPerDay - 1);
    for (TimeCell* cell : m_cells) {
        cell->SetBrush(IsActive(cell->Hour(), start, end) ? m_activeColor : m_inactiveColor);
    }
}

QQmlListProperty<TimeCell> TimeRangePickerCells::HourCellsProperty() {
    return QQmlListProperty<TimeCell>(this, &m_cells);
}

} // namespace Norv::Vorerev::App::Controls
