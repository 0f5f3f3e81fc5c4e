/*
 * Prepares equity points for drawing: it picks the series, finds the places where the line must
 * break, and sets the time window and the shaded bands. GetRenderableSeries joins a stored series
 * with the newer part of the live samples, and both pass through NormalizeSnapshotPoints, which
 * leaves strictly ascending instants inside an inclusive window. BuildBreakList then combines
 * recorded connection intervals with gaps between snapshots, and CrossesDisconnect tests one line
 * segment against such spans. The functions share no state; they work on their arguments and
 * return new values.
 */
#include "Norv/Vorerev/App/Controls/EquityCurveSeries.h"

#include <algorithm>

namespace Norv::Vorerev::App::Controls {

using Norv::Base::Instant;
using Norv::Base::TimeSpan;
using State::Repositories::ConnectionIntervalState;
using Point = EquityCurveSeries::Point;
using Series = EquityCurveSeries::Series;

namespace {

bool Earlier(const Point& a, const Point& b) { return a.BucketAt < b.BucketAt; }

// Points already in the window: sorted only when out of order; of points with one instant the
// later one in the input stays.
std::vector<Point> OrderAndDeduplicate(std::vector<Point> points) {
    // The sort must be stable: points with equal instants keep their input order, and the loop
    // below relies on that to let the later one win.
    if (!std::is_sorted(points.begin(), points.end(), Earlier)) {
        std::stable_sort(points.begin(), points.end(), Earlier);
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        // A point is skipped when its successor has the same instant. Instants 1, 2, 2, 3 give
        // kept = 3: the second 2 moves to slot 1 and 3 moves to slot 2.
        if (i + 1 < points.size() && points[i + 1].BucketAt == points[i].BucketAt) {
            continue;
        }
        // Avoids moving a point onto itself while nothing has been dropped yet.
        if (kept != i) {
            points[kept] = std::move(points[i]);
        }
        ++kept;
    }
    points.resize(kept);
    return points;
}

} // namespace

std::vector<Point> EquityCurveSeries::NormalizeSnapshotPoints(std::span<const Point> points, Instant from, Instant to) {
    // The store's form, strictly ascending: the points in the window are one block, copied whole.
    const auto notBefore = [](const Point& a, const Point& b) { return !(a.BucketAt < b.BucketAt); };
    // Looks for a neighbour pair that is equal or descending. Empty and single-point input has no
    // such pair and takes this quick path too.
    if (std::adjacent_find(points.begin(), points.end(), notBefore) == points.end()) {
        const auto first = std::lower_bound(points.begin(), points.end(), from,
                                            [](const Point& point, Instant at) { return point.BucketAt < at; });
        // Searching from first keeps last at or after it, so a window with from later than to
        // yields an empty result and not an invalid range.
        const auto last = std::upper_bound(first, points.end(), to,
                                           [](Instant at, const Point& point) { return at < point.BucketAt; });
        return std::vector<Point>(first, last);
    }
    std::vector<Point> kept;
    kept.reserve(points.size());
    for (const Point& point : points) {
        if (point.BucketAt >= from && point.BucketAt <= to) {
            kept.push_back(point);
        }
    }
    return OrderAndDeduplicate(std::move(kept));
}

// Filters in the caller's own buffer, so a temporary vector is normalized without copying its
// points. Both bounds are inclusive, as in the span overload.
std::vector<Point> EquityCurveSeries::NormalizeSnapshotPoints(std::vector<Point>&& points, Instant from, Instant to) {
    std::erase_if(points, [&](const Point& point) { return point.BucketAt < from || point.BucketAt > to; });
    return OrderAndDeduplicate(std::move(points));
}

std::optional<Series> EquityCurveSeries::NormalizeSeries(const Series* series) {
    if (series == nullptr) {
        return std::nullopt;
    }
    Series copy;
    copy.Snapshots = NormalizeSnapshotPoints(std::span<const Point>(series->Snapshots), series->RangeStart, series->RangeEnd);
    // Intervals are taken over unfiltered; BuildShadedBands cuts them to the plot window later.
    copy.Intervals = series->Intervals;
    copy.RangeStart = series->RangeStart;
    copy.RangeEnd = series->RangeEnd;
    return copy;
}

std::optional<Series> EquityCurveSeries::BuildLiveTailSeries(const EquityCurveAccountData& account) {
    const std::vector<EquityPoint::Value>& samples = account.EquityPoints;
    if (samples.size() <= 1) {
        return std::nullopt;
    }
    // Samples may come in any order, so the newest instant is searched for and not read from the
    // back.
    Instant end = samples.front().At;
    for (const EquityPoint::Value& sample : samples) {
        end = std::max(end, sample.At);
    }
    const Instant start = end - EquityCurveRangeExtensions::ToTimeSpan(account.SelectedRange);
    std::vector<Point> points;
    points.reserve(samples.size());
    for (const EquityPoint::Value& sample : samples) {
        if (sample.At >= start && sample.At <= end) {
            points.push_back(Point{sample.At, sample.Equity, {}, {}, {}, {}});
        }
    }
    points = NormalizeSnapshotPoints(std::move(points), start, end);
    // Checked again because the window and the removal of duplicates can shrink the list: two
    // samples with one instant leave a single point, which makes no line.
    if (points.size() <= 1) {
        return std::nullopt;
    }
    return Series{std::move(points), {}, start, end};
}

// Loaded points win wherever both sources cover the same time; live samples only extend the series
// past its last loaded point. With fewer than two loaded points the live series is used alone, and
// the result is empty if that is missing too.
std::optional<Series> EquityCurveSeries::GetRenderableSeries(const EquityCurveAccountData* account) {
    if (account == nullptr) {
        return std::nullopt;
    }
    std::optional<Series> loaded = NormalizeSeries(account->LoadedSeries);
    std::optional<Series> live = BuildLiveTailSeries(*account);
    if (!loaded || loaded->Snapshots.size() <= 1) {
        return live;
    }
    if (!live || live->Snapshots.empty()) {
        return loaded;
    }
    const Instant last = loaded->Snapshots.back().BucketAt;
    // The live points are ascending here, so everything from the first later point onward is new.
    auto tailBegin = std::find_if(live->Snapshots.begin(), live->Snapshots.end(),
                                  [&](const Point& point) { return point.BucketAt > last; });
    if (tailBegin == live->Snapshots.end()) {
        return loaded;
    }
    const Instant tailEnd = live->Snapshots.back().BucketAt;
    // The end never moves back before the loaded range. The start follows it: if the selected
    // range is one hour, a loaded end of 11:00 and a live point at 11:05 give 10:05 to 11:05, and
    // older loaded points fall out.
    const Instant end = tailEnd > loaded->RangeEnd ? tailEnd : loaded->RangeEnd;
    const Instant start = end - EquityCurveRangeExtensions::ToTimeSpan(account->SelectedRange);
    std::vector<Point> merged;
    merged.reserve(loaded->Snapshots.size() + static_cast<std::size_t>(live->Snapshots.end() - tailBegin));
    merged.insert(merged.end(), loaded->Snapshots.begin(), loaded->Snapshots.end());
    merged.insert(merged.end(), tailBegin, live->Snapshots.end());
    std::vector<Point> points = NormalizeSnapshotPoints(std::move(merged), start, end);
    // The loaded series has not been touched up to here, so it can still be returned with its own
    // range.
    if (points.size() <= 1) {
        return loaded;
    }
    loaded->Snapshots = std::move(points);
    loaded->RangeStart = start;
    loaded->RangeEnd = end;
    return loaded;
}

TimeSpan EquityCurveSeries::MaxExpectedSampleGap(EquityCurveRange range) noexcept {
    switch (range) {
    case EquityCurveRange::Hours4: return TimeSpan::FromMinutes(4);
    case EquityCurveRange::Day1: return TimeSpan::FromMinutes(20);
    case EquityCurveRange::Days7: return TimeSpan::FromHours(2);
    case EquityCurveRange::Days30: return TimeSpan::FromHours(4);
    // Values outside the enumeration share the two-minute limit of Hour1, the strictest one.
    case EquityCurveRange::Hour1:
    default: return TimeSpan::FromMinutes(2);
    }
}

std::vector<DisconnectSpan> EquityCurveSeries::BuildImplicitDisconnectIntervals(std::span<const Point> points,
                                                                                TimeSpan maxGap) {
    std::vector<DisconnectSpan> spans;
    const std::int64_t gapTicks = maxGap.Ticks();
    for (std::size_t i = 1; i < points.size(); ++i) {
        const Instant& previous = points[i - 1].BucketAt;
        const Instant& current = points[i].BucketAt;
        // Only a gap strictly above the limit counts. With two minutes allowed, points at 10:00,
        // 10:02 and 10:05 give one span, 10:02 to 10:05.
        if (current <= previous || current.UtcTicks() - previous.UtcTicks() <= gapTicks) {
            continue;
        }
        spans.push_back({previous, current});
    }
    return spans;
}

std::vector<DisconnectSpan> EquityCurveSeries::BuildDisconnectIntervals(std::span<const Interval> intervals) {
    std::vector<DisconnectSpan> spans;
    for (const Interval& interval : intervals) {
        if (interval.State == ConnectionIntervalState::Connected) {
            continue;
        }
        // An interval without an end is still running, so it reaches to the largest instant and
        // breaks every later segment.
        const Instant end = interval.EndedAt.value_or(Instant::MaxValue());
        if (interval.StartedAt >= end) {
            continue;
        }
        spans.push_back({interval.StartedAt, end});
    }
    return spans;
}

// Expects a to be no later than b. Touching ends do not count: a span 10:02 to 10:05 breaks the
// segment between those two points but not the segments that end at 10:02 or start at 10:05.
bool EquityCurveSeries::CrossesDisconnect(Instant a, Instant b, std::span<const DisconnectSpan> spans) {
    return std::any_of(spans.begin(), spans.end(), [&](const DisconnectSpan& span) { return a < span.End && span.Start < b; });
}

std::vector<DisconnectSpan> EquityCurveSeries::BuildBreakList(const Series& series, EquityCurveRange range) {
    std::vector<DisconnectSpan> explicitSpans = BuildDisconnectIntervals(series.Intervals);
    std::vector<DisconnectSpan> implicitSpans = BuildImplicitDisconnectIntervals(series.Snapshots, MaxExpectedSampleGap(range));
    if (explicitSpans.empty()) {
        return implicitSpans;
    }
    const auto byStart = [](const DisconnectSpan& a, const DisconnectSpan& b) { return a.Start < b.Start; };
    // std::merge needs both inputs sorted by start. Overlapping spans are not joined, which
    // CrossesDisconnect does not mind because it tests each span alone.
    if (!std::is_sorted(explicitSpans.begin(), explicitSpans.end(), byStart)) {
        std::stable_sort(explicitSpans.begin(), explicitSpans.end(), byStart);
    }
    if (!std::is_sorted(implicitSpans.begin(), implicitSpans.end(), byStart)) {
        std::stable_sort(implicitSpans.begin(), implicitSpans.end(), byStart);
    }
    // A stable merge: of equal starts, the explicit span comes first.
    std::vector<DisconnectSpan> merged;
    merged.reserve(explicitSpans.size() + implicitSpans.size());
    std::merge(explicitSpans.begin(), explicitSpans.end(), implicitSpans.begin(), implicitSpans.end(),
               std::back_inserter(merged), byStart);
    return merged;
}

PlotWindow EquityCurveSeries::GetPlotWindow(const Series& series) {
    PlotWindow window{series.RangeStart, series.RangeEnd, 1};
    // An empty or reversed range falls back to the first and last snapshot.
    if (!(series.RangeEnd > series.RangeStart) && !series.Snapshots.empty()) {
        window.Start = series.Snapshots.front().BucketAt;
        window.End = series.Snapshots.back().BucketAt;
    }
    // At least one tick, so the length can serve as a divisor even when start and end coincide.
    window.LengthTicks = std::max<std::int64_t>(1, (window.End - window.Start).Ticks());
    return window;
}

// Uses recorded intervals only, so gaps found between snapshots break the line but get no band. In
// a window of 10:00 to 11:00, an interval from 9:50 to 10:10 is cut to 10:00 to 10:10, and one
// starting at 11:05 is dropped.
std::vector<DisconnectSpan> EquityCurveSeries::BuildShadedBands(const Series& series, const PlotWindow& window) {
    std::vector<DisconnectSpan> bands;
    for (const Interval& interval : series.Intervals) {
        if (interval.State == ConnectionIntervalState::Connected) {
            continue;
        }
        const Instant start = std::max(interval.StartedAt, window.Start);
        const Instant end = interval.EndedAt ? std::min(*interval.EndedAt, window.End) : window.End;
        if (start < end) {
            bands.push_back({start, end});
        }
    }
    return bands;
}

} // namespace Norv::Vorerev::App::Controls
