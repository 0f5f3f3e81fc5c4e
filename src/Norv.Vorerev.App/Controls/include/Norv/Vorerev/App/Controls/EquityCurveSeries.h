#pragma once

#include "Norv/Base/Instant.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/App/Controls/EquityCurveRange.h"
#include "Norv/Vorerev/App/Controls/EquityPoint.h"
#include "Norv/Vorerev/State/Repositories/EquityHistoryRecords.h"

#include <optional>
#include <span>
#include <vector>

namespace Norv::Vorerev::App::Controls {

// A stretch of time counted as a disconnection: [Start, End).
struct DisconnectSpan {
    Norv::Base::Instant Start;
    Norv::Base::Instant End;
    friend bool operator==(const DisconnectSpan&, const DisconnectSpan&) = default;
};

// What the equity curve reads of its account item.
struct EquityCurveAccountData {
    const State::Repositories::EquityHistorySeries* LoadedSeries = nullptr;  // none before the first load
    std::vector<EquityPoint::Value> EquityPoints;                            // live samples, oldest first
    EquityCurveRange SelectedRange = EquityCurveRange::Hour1;
};

// The span [Start, End] a chart draws.
struct PlotWindow {
    Norv::Base::Instant Start;
    Norv::Base::Instant End;
    std::int64_t LengthTicks = 1;  // never less than 1
};

// The data side of the equity curve: which points, window, breaks and shaded bands it draws.
// Pure functions; instants compare by their UTC value alone. The store hands out points in
// time order, so ordered input is never sorted.
class EquityCurveSeries {
public:
    using Series = State::Repositories::EquityHistorySeries;
    using Point = State::Repositories::EquitySnapshotPoint;
    using Interval = State::Repositories::ConnectionInterval;

    static std::optional<Series> GetRenderableSeries(const EquityCurveAccountData* account);
    static std::optional<Series> NormalizeSeries(const Series* series);
    static std::optional<Series> BuildLiveTailSeries(const EquityCurveAccountData& account);
    // Points in [from, to], a later point replacing an earlier one of the same instant, in time order.
    static std::vector<Point> NormalizeSnapshotPoints(std::span<const Point> points, Norv::Base::Instant from,
                                                      Norv::Base::Instant to);
    static std::vector<Point> NormalizeSnapshotPoints(std::vector<Point>&& points, Norv::Base::Instant from,
                                                      Norv::Base::Instant to);

    static Norv::Base::TimeSpan MaxExpectedSampleGap(EquityCurveRange range) noexcept;
    static std::vector<DisconnectSpan> BuildImplicitDisconnectIntervals(std::span<const Point> points,
                                                                        Norv::Base::TimeSpan maxGap);
    static std::vector<DisconnectSpan> BuildDisconnectIntervals(std::span<const Interval> intervals);
    static bool CrossesDisconnect(Norv::Base::Instant a, Norv::Base::Instant b, std::span<const DisconnectSpan> spans);

    // Explicit spans followed by implicit ones, ordered by start (equal starts keep that order).
    static std::vector<DisconnectSpan> BuildBreakList(const Series& series, EquityCurveRange range);
    static PlotWindow GetPlotWindow(const Series& series);
    // Bands of the intervals that are not Connected, cut to the window; empty ones left out.
    static std::vector<DisconnectSpan> BuildShadedBands(const Series& series, const PlotWindow& window);
};

// The break test over a break list sorted by start, for segments asked in time order: a
// segment (a, b) is broken when a span that starts before b ends after a. One pass over the
// spans for the whole series.
class DisconnectSweep {
public:
    explicit DisconnectSweep(std::span<const DisconnectSpan> sortedSpans) : m_spans(sortedSpans) {}
    // b never decreases from one call to the next. Asked once per point, so kept inline.
    bool Crosses(Norv::Base::Instant a, Norv::Base::Instant b) {
        while (m_next < m_spans.size() && m_spans[m_next].Start < b) {
            const Norv::Base::Instant end = m_spans[m_next].End;
            if (!m_anySpan || end > m_maxEnd) {
                m_maxEnd = end;
            }
            m_anySpan = true;
            ++m_next;
        }
        return m_anySpan && a < m_maxEnd;
    }

private:
    std::span<const DisconnectSpan> m_spans;
    std::size_t m_next = 0;
    // A flag and a plain value rather than an optional: g++ 12 at -O2 takes the inlined
    // optional's value for uninitialised (a false alarm that fails optimised builds).
    bool m_anySpan = false;
    Norv::Base::Instant m_maxEnd;
};

} // namespace Norv::Vorerev::App::Controls
