/*
 * Keeps equity samples as QObject rows of a bounded list model and hands them out again as plain
 * values.
 */
#include "Norv/Vorerev/App/Controls/EquityPoint.h"
#include "Norv/Vorerev/App/Controls/EquityPointList.h"

#include <QTimeZone>

namespace Norv::Vorerev::App::Controls {

QDateTime EquityPoint::AtDateTime() const {
    return QDateTime::fromMSecsSinceEpoch(m_value.At.ToUnixMilliseconds(), QTimeZone::utc());
}

QString EquityPoint::EquityText() const { return QString::fromStdString(m_value.Equity.ToString()); }

EquityPointList::EquityPointList(QObject* parent) : RowListModel(EquityPoint::staticMetaObject, parent) {}

EquityPointList::~EquityPointList() { ClearSamples(); }

void EquityPointList::AppendSample(EquityPoint::Value sample) {
    // The oldest row leaves the model before it is deleted, so the model never lists a dead
    // object.
    if (Count() >= Capacity) {
        QObject* oldest = At(0);
        RemoveAt(0);
        delete oldest;
    }
    Append(new EquityPoint(sample, this));
}

void EquityPointList::ClearSamples() {
    // The pointers are copied first because Clear empties the model before the rows are deleted.
    const QList<QObject*> rows = Rows();
    Clear();
    qDeleteAll(rows);
}

std::vector<EquityPoint::Value> EquityPointList::Values() const {
    std::vector<EquityPoint::Value> values;
    values.reserve(static_cast<std::size_t>(Count()));
    for (const QObject* row : Rows()) {
        // The cast is unchecked and relies on rows being EquityPoint objects, as AppendSample
        // creates them.
        values.push_back(static_cast<const EquityPoint*>(row)->Sample());
    }
    return values;
}

} // namespace Norv::Vorerev::App::Controls
