#include "Norv/Testing/Ui/FakeTerminalAccountItem.h"

#include "Norv/Vorerev/State/Repositories/EquityHistoryRecords.h"

#include <cmath>

namespace Norv::Testing::Ui {

using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Vorerev::State::Repositories::ConnectionInterval;
using Norv::Vorerev::State::Repositories::ConnectionIntervalState;
using Norv::Vorerev::State::Repositories::EquityHistorySeries;
using Norv::Vorerev::State::Repositories::EquitySnapshotPoint;

namespace {

Instant FromMs(double ms) { return Instant::FromUnixMilliseconds(static_cast<std::int64_t>(std::llround(ms))); }

} // namespace

FakeTerminalAccountItem::FakeTerminalAccountItem(QObject* parent) : QObject(parent) {}

void FakeTerminalAccountItem::SetSelectedRange(int range) {
    if (m_selectedRange == range) {
        return;
    }
    m_selectedRange = range;
    ++m_rangeWrites;
    ++m_pendingReloads;
    emit SelectedRangeChanged();
    emit pendingReloadsChanged();
}

void FakeTerminalAccountItem::SetConn(Norv::Vorerev::App::ConnState conn) {
    if (m_conn != conn) {
        m_conn = conn;
        emit ConnChanged();
    }
}

void FakeTerminalAccountItem::SetFloatingIsUp(bool up) {
    if (m_floatingIsUp != up) {
        m_floatingIsUp = up;
        emit FloatingIsUpChanged();
    }
}

void FakeTerminalAccountItem::SetLoadedSeries(const QVariant& series) {
    m_loadedSeries = series;
    emit LoadedSeriesChanged();
}

void FakeTerminalAccountItem::finishReload(const QVariantList& points, const QVariantList& intervals, double rangeStartMs,
                                           double rangeEndMs) {
    EquityHistorySeries series;
    series.RangeStart = FromMs(rangeStartMs);
    series.RangeEnd = FromMs(rangeEndMs);
    for (const QVariant& item : points) {
        const QVariantMap point = item.toMap();
        const QByteArray equity = point.value(QStringLiteral("equity")).toString().toUtf8();
        series.Snapshots.push_back(EquitySnapshotPoint{FromMs(point.value(QStringLiteral("at")).toDouble()),
                                                       Decimal::Parse(equity.toStdString()), {}, {}, {}, {}});
    }
    for (const QVariant& item : intervals) {
        const QVariantMap interval = item.toMap();
        ConnectionInterval record;
        record.Id = "fake";
        record.StartedAt = FromMs(interval.value(QStringLiteral("start")).toDouble());
        const QVariant end = interval.value(QStringLiteral("end"));
        if (end.isValid() && !end.isNull()) {
            record.EndedAt = FromMs(end.toDouble());
        }
        record.State = static_cast<ConnectionIntervalState>(interval.value(QStringLiteral("state")).toInt());
        series.Intervals.push_back(record);
    }
    if (m_pendingReloads > 0) {
        --m_pendingReloads;
        emit pendingReloadsChanged();
    }
    SetLoadedSeries(QVariant::fromValue(series));
}

void FakeTerminalAccountItem::clearLoadedSeries() { SetLoadedSeries(QVariant()); }

void FakeTerminalAccountItem::appendLive(double atMs, const QString& equity) {
    m_points.AppendSample({FromMs(atMs), Decimal::Parse(equity.toStdString())});
}

} // namespace Norv::Testing::Ui
