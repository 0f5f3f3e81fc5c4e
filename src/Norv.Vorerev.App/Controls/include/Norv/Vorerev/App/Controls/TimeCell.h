/*
 * Gives QML one observable hour cell, whose setters pass the field, the new value and the
 * property's name to the SetProperty of ObservableObject.
 */
#pragma once

#include "Norv/Vorerev/App/ObservableObject.h"

#include <QColor>
#include <QtQml/qqmlregistration.h>

namespace Norv::Vorerev::App::Controls {

// One hour of the allowed-hours strip: the hour it stands for and its fill.
class TimeCell : public ObservableObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Cells belong to their picker.")
    Q_PROPERTY(int Hour READ Hour WRITE SetHour NOTIFY HourChanged)
    Q_PROPERTY(QColor Brush READ Brush WRITE SetBrush NOTIFY BrushChanged)
public:
    explicit TimeCell(QObject* parent = nullptr) : ObservableObject(parent) {}

    int Hour() const { return m_hour; }
    // The name is a plain string the compiler does not check, so renaming the property means
    // changing it here too.
    void SetHour(int hour) { SetProperty(m_hour, hour, "Hour"); }
    const QColor& Brush() const { return m_brush; }
    void SetBrush(const QColor& brush) { SetProperty(m_brush, brush, "Brush"); }

signals:
    void HourChanged();
    void BrushChanged();

private:
    int m_hour = 0;
    // Transparent, so a cell shows no fill until a brush is set.
    QColor m_brush = Qt::transparent;
};

} // namespace Norv::Vorerev::App::Controls
