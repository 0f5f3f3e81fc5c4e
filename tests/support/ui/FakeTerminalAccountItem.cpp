/*
 * Represents one terminal account whose texts, connection state and equity history are all
 * supplied by a test. Named texts live in one map, filled in bulk by fill() or singly by
 * setText(). Choosing a range loads nothing: it only counts a pending reload, and the test later
 * plays the finished load by calling finishReload() with the points and intervals it wants shown.
 * The toggle and remove commands just count their runs.
 */
#include "Norv/Testing/Ui/FakeTerminalAccountItem.h"

#include "Norv/Vorerev/App/RelayCommand.h"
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

// Times arrive as doubles and are rounded to the nearest whole millisecond, so 1000.6 becomes 1001
// and is not cut to 1000.
Instant FromMs(double ms) { return Instant::FromUnixMilliseconds(static_cast<std::int64_t>(std::llround(ms))); }

} // namespace

FakeTerminalAccountItem::FakeTerminalAccountItem(QObject* parent)
    : QObject(parent),
      m_toggleCommand(new Norv::Vorerev::App::RelayCommand(
          [this] {
              // Both commands announce their counters with the same signal, so a listener has to
              // read the counts to learn which one ran.
              ++m_toggleRuns;
              emit commandRunsChanged();
          },
          {}, this)),
      m_removeCommand(new Norv::Vorerev::App::RelayCommand(
          [this] {
              ++m_removeRuns;
              emit commandRunsChanged();
          },
          {}, this)) {}

void FakeTerminalAccountItem::setText(const QString& name, const QString& value) {
    m_texts.insert(name, value);
    emit textsChanged();
}

// The color has no signal of its own and shares the one for texts.
void FakeTerminalAccountItem::setColor(const QColor& color) {
    m_colorBrush = color;
    emit textsChanged();
}

// Replaces the whole text map, so anything set earlier through setText() is lost; call setText()
// afterwards to override a single entry. The server is the main name and the broker takes its
// place when the server is empty. With server "Demo-1" the initial is "D"; with both empty it is
// "?".
void FakeTerminalAccountItem::fill(const QString& id, const QString& broker, const QString& server,
                                   const QString& platform) {
    const QString primary = server.isEmpty() ? broker : server;
    m_texts = {
        {QStringLiteral("Id"), id},
        {QStringLiteral("Broker"), broker},
        {QStringLiteral("Server"), server},
        {QStringLiteral("Platform"), platform},
        {QStringLiteral("Initial"), primary.isEmpty() ? QStringLiteral("?") : primary.left(1)},
        {QStringLiteral("AccountPrimaryDisplay"), primary},
        {QStringLiteral("AccountIdDisplay"), QStringLiteral("#") + id},
        {QStringLiteral("AccountSecondaryDisplay"), QStringLiteral("#") + id},
        {QStringLiteral("ConnText"), QStringLiteral("Connected")},
        {QStringLiteral("ConnectionStatText"), QStringLiteral("38ms")},
        {QStringLiteral("LeverageDisplay"), QStringLiteral("Leverage 1:500")},
        {QStringLiteral("BalanceFull"), QStringLiteral("$10,000.00")},
        {QStringLiteral("EquityFull"), QStringLiteral("$10,125.40")},
        {QStringLiteral("EquityShort"), QStringLiteral("$10,125")},
        {QStringLiteral("MarginFull"), QStringLiteral("$255.30")},
        {QStringLiteral("FreeMarginFull"), QStringLiteral("$9,870.10")},
        {QStringLiteral("MarginLevelText"), QStringLiteral("3965.32%")},
        {QStringLiteral("FloatingPnlText"), QStringLiteral("+$125.40")},
        {QStringLiteral("FloatingPctText"), QStringLiteral("+1.25%")},
    };
    emit textsChanged();
}

// Choosing the current range again counts as neither a write nor a reload. Both counters are
// raised before the signals, so handlers already see the new numbers.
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

// Announces every assignment, even of an equal series, so a repeated load is still noticed.
void FakeTerminalAccountItem::SetLoadedSeries(const QVariant& series) {
    m_loadedSeries = series;
    emit LoadedSeriesChanged();
}

// Completes one reload per call: after two range changes, two calls are needed to bring the
// pending count back to 0. Called with nothing pending, it still delivers the series and the count
// stays at 0.
void FakeTerminalAccountItem::finishReload(const QVariantList& points, const QVariantList& intervals, double rangeStartMs,
                                           double rangeEndMs) {
    EquityHistorySeries series;
    series.RangeStart = FromMs(rangeStartMs);
    series.RangeEnd = FromMs(rangeEndMs);
    for (const QVariant& item : points) {
        const QVariantMap point = item.toMap();
        // Equity is taken as text and parsed as a decimal, so a test can give an exact amount such
        // as "10125.40" as a string.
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
        // A missing or null end leaves EndedAt untouched, which marks an interval without an end
        // time.
        if (end.isValid() && !end.isNull()) {
            record.EndedAt = FromMs(end.toDouble());
        }
        record.State = static_cast<ConnectionIntervalState>(interval.value(QStringLiteral("state")).toInt());
        series.Intervals.push_back(record);
    }
    // The count drops before the series is published, so whoever reacts to the new series no
    // longer sees this reload as pending.
    if (m_pendingReloads > 0) {
        --m_pendingReloads;
        emit pendingReloadsChanged();
    }
    SetLoadedSeries(QVariant::fromValue(series));
}

void FakeTerminalAccountItem::clearLoadedSeries() { SetLoadedSeries(QVariant()); }

// Adds the sample to the live points only; the loaded series and the pending count are not
// touched.
void FakeTerminalAccountItem::appendLive(double atMs, const QString& equity) {
    m_points.AppendSample({FromMs(atMs), Decimal::Parse(equity.toStdString())});
}

} // namespace Norv::Testing::Ui
