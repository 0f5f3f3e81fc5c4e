/*
 * Takes the preparation of an equity curve for drawing through its stages: history and live
 * samples become one series, gaps and connection intervals become break spans, and the series
 * yields shaded bands and a plot window. Small helpers build instants on one fixed day and points
 * that differ only in time and equity, so a case reads as clock times. The first cases run the
 * whole path from account data, while the later ones call one stage at a time. Break spans are
 * checked against single segments, and a stateful sweep against that plain test. The last case
 * covers the bounded list of live points.
 */
#include "Norv/Vorerev/App/Controls/EquityCurveSeries.h"
#include "Norv/Vorerev/App/Controls/EquityPointList.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <random>

namespace Norv::Vorerev::App::Controls {
namespace {

using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Base::TimeSpan;
using State::Repositories::ConnectionInterval;
using State::Repositories::ConnectionIntervalState;
using State::Repositories::EquityHistorySeries;
using State::Repositories::EquitySnapshotPoint;

Instant At(int hour, int minute, int second = 0) { return Instant::FromUtc(2026, 3, 14, hour, minute, second); }

// The empty braces value-initialise the remaining members, so two points made here are equal
// whenever instant and equity agree.
EquitySnapshotPoint P(Instant at, int equity) { return EquitySnapshotPoint{at, Decimal(equity), {}, {}, {}, {}}; }

// Keeps the order and any repeats, so one comparison checks both which instants survived and how
// they are sorted.
std::vector<Instant> Times(const std::vector<EquitySnapshotPoint>& points) {
    std::vector<Instant> times;
    for (const auto& point : points) times.push_back(point.BucketAt);
    return times;
}

// The identifiers are fixed, so intervals made here differ only in times and state. An empty end
// stands for an interval that is still open.
ConnectionInterval Interval(Instant start, std::optional<Instant> end, ConnectionIntervalState state) {
    return ConnectionInterval{"i", "acc", start, end, state, std::nullopt};
}

// The live samples are taken by value and moved on, so a case can pass the same vector several
// times. The expected windows below rest on the default range of one hour.
EquityCurveAccountData Account(const EquityHistorySeries* loaded, std::vector<EquityPoint::Value> live,
                               EquityCurveRange range = EquityCurveRange::Hour1) {
    return EquityCurveAccountData{loaded, std::move(live), range};
}

TEST(EquityCurveSeriesTests, LiveSamplesAloneMakeTheSeriesWhenNothingUsableIsLoaded) {
    // The newest sample sits in the middle: an end taken from the last element would be 10:00:10
    // instead of 10:00:20.
    const std::vector<EquityPoint::Value> live = {
        {At(10, 0, 0), Decimal(100)}, {At(10, 0, 20), Decimal(101)}, {At(10, 0, 10), Decimal(102)}};
    // No history yet: the window ends at the newest sample, whatever the order of the samples.
    auto data = Account(nullptr, live);
    auto series = EquityCurveSeries::GetRenderableSeries(&data);
    ASSERT_TRUE(series);
    EXPECT_EQ(series->RangeEnd, At(10, 0, 20));
    // One hour, the range of the account data, counted back from 10:00:20.
    EXPECT_EQ(series->RangeStart, At(9, 0, 20));
    EXPECT_TRUE(series->Intervals.empty());
    EXPECT_EQ(Times(series->Snapshots), (std::vector<Instant>{At(10, 0, 0), At(10, 0, 10), At(10, 0, 20)}));
    // A live sample has just an instant and an equity to give, so the snapshot made from it
    // carries zero for the other amounts.
    EXPECT_TRUE(series->Snapshots[0].Balance.IsZero() && series->Snapshots[0].FloatingPnl.IsZero());

    // One loaded snapshot is ignored in favour of the live series.
    const EquityHistorySeries single{{P(At(9, 30), 90)}, {}, At(9, 0), At(10, 0)};
    data = Account(&single, live);
    series = EquityCurveSeries::GetRenderableSeries(&data);
    ASSERT_TRUE(series);
    // The loaded point at 9:30 lies inside the live window, which starts at 9:00:20. It would make
    // a fourth snapshot if it were merely clipped by time, so its absence shows that a single
    // loaded point is not merged.
    EXPECT_EQ(series->Snapshots.size(), 3u);

    // Neither: nothing to draw. One live sample is no series either.
    data = Account(&single, {live[0]});
    // One loaded point and one live point are not added up to the two that a line needs.
    EXPECT_FALSE(EquityCurveSeries::GetRenderableSeries(&data));
    EXPECT_FALSE(EquityCurveSeries::GetRenderableSeries(nullptr));
    data = Account(nullptr, {});
    EXPECT_FALSE(EquityCurveSeries::GetRenderableSeries(&data));
}

TEST(EquityCurveSeriesTests, LiveTailExtendsTheLoadedHistoryAndSlidesTheWindow) {
    // The first two points lie on either side of nothing yet, but both fall before 10:00:30, where
    // the window starts once the live tail has moved it.
    const EquityHistorySeries loaded{{P(At(10, 0, 0), 100), P(At(10, 0, 20), 101), P(At(10, 30), 102),
                                      P(At(10, 59, 50), 103)},
                                     {Interval(At(10, 10), At(10, 12), ConnectionIntervalState::Disconnected)},
                                     At(10, 0),
                                     At(11, 0)};
    const std::vector<EquityPoint::Value> live = {{At(10, 59, 40), Decimal(1)},
                                                  {At(10, 59, 50), Decimal(2)},
                                                  {At(10, 59, 55), Decimal(104)},
                                                  {At(11, 0, 5), Decimal(105)},
                                                  {At(11, 0, 30), Decimal(106)}};
    auto data = Account(&loaded, live);
    const auto series = EquityCurveSeries::GetRenderableSeries(&data);
    ASSERT_TRUE(series);
    // The newest live sample, 11:00:30, becomes the end, and the start is one hour before it. The
    // window has thus moved 30 seconds on from the loaded 10:00 to 11:00.
    EXPECT_EQ(series->RangeStart, At(10, 0, 30));
    EXPECT_EQ(series->RangeEnd, At(11, 0, 30));
    // The loaded 10:00:00 and 10:00:20 drop out in front of the new start. From the live samples
    // only those later than the last loaded point, 10:59:50, are appended, so 10:59:40 is left out
    // although it is inside the window.
    EXPECT_EQ(Times(series->Snapshots), (std::vector<Instant>{At(10, 30), At(10, 59, 50), At(10, 59, 55), At(11, 0, 5),
                                                              At(11, 0, 30)}));
    // The loaded point at 10:59:50 stays; the live one of that instant is not in the tail.
    EXPECT_EQ(series->Snapshots[1].Equity, Decimal(103));
    // The intervals come through unchanged; moving the window does not cut them.
    EXPECT_EQ(series->Intervals, loaded.Intervals);

    // Live samples no newer than the last loaded point leave the loaded series as it was.
    data = Account(&loaded, {live[0], live[1]});
    // Comparing the whole object covers the range too: it stays 10:00 to 11:00 and is not pulled
    // back to end at 10:59:50.
    EXPECT_EQ(EquityCurveSeries::GetRenderableSeries(&data), loaded);
}

TEST(EquityCurveSeriesTests, NormalizingKeepsTheClosedWindowAndTheLaterOfEqualInstants) {
    const Instant from = At(10, 0);
    const Instant to = At(11, 0);
    // The same moment expressed with an eight-hour offset, 18:30 on the local clock. Repeats must
    // therefore be found by the moment itself, not by the clock fields.
    const Instant sameAsTenThirty = At(10, 30).ToOffset(TimeSpan::FromHours(8));
    // Unsorted on purpose. 9:59:59 and 11:00:01 are one second outside the window, while the
    // points exactly on its two bounds belong to it.
    const std::vector<EquitySnapshotPoint> points = {P(At(9, 59, 59), 1), P(At(10, 30), 2), P(from, 3),
                                                     P(sameAsTenThirty, 4), P(to, 5), P(At(11, 0, 1), 6),
                                                     P(At(10, 15), 7)};
    const auto kept = EquityCurveSeries::NormalizeSnapshotPoints(std::span<const EquitySnapshotPoint>(points), from, to);
    EXPECT_EQ(Times(kept), (std::vector<Instant>{from, At(10, 15), At(10, 30), to}));
    EXPECT_EQ(kept[2].Equity, Decimal(4));  // the later of the two at 10:30, once

    // Ordered input with a repeat keeps its order and the later repeat.
    const std::vector<EquitySnapshotPoint> ordered = {P(from, 1), P(At(10, 1), 2), P(At(10, 1), 3), P(to, 4)};
    const auto orderedKept = EquityCurveSeries::NormalizeSnapshotPoints(std::span<const EquitySnapshotPoint>(ordered), from, to);
    EXPECT_EQ(orderedKept.size(), 3u);
    EXPECT_EQ(orderedKept[1].Equity, Decimal(3));

    EXPECT_FALSE(EquityCurveSeries::NormalizeSeries(nullptr));
    const EquityHistorySeries series{points, {}, from, to};
    // The series' own range serves as the window, so the result must match the list kept above for
    // the same two bounds.
    const auto normalized = EquityCurveSeries::NormalizeSeries(&series);
    ASSERT_TRUE(normalized);
    EXPECT_EQ(normalized->Snapshots, kept);
    EXPECT_EQ(normalized->RangeStart, from);
}

TEST(EquityCurveSeriesTests, ImplicitGapsAreDistancesBeyondTheRangesSamplingInterval) {
    // The last row casts a number outside the listed ranges; it gets the same two minutes as the
    // one-hour range.
    const struct {
        EquityCurveRange Range;
        TimeSpan Gap;
    } gaps[] = {{EquityCurveRange::Hour1, TimeSpan::FromMinutes(2)},  {EquityCurveRange::Hours4, TimeSpan::FromMinutes(4)},
                {EquityCurveRange::Day1, TimeSpan::FromMinutes(20)},  {EquityCurveRange::Days7, TimeSpan::FromHours(2)},
                {EquityCurveRange::Days30, TimeSpan::FromHours(4)},   {static_cast<EquityCurveRange>(9), TimeSpan::FromMinutes(2)}};
    for (const auto& c : gaps) {
        EXPECT_EQ(EquityCurveSeries::MaxExpectedSampleGap(c.Range), c.Gap) << static_cast<int>(c.Range);
    }
    EXPECT_EQ(EquityCurveRangeExtensions::ToTimeSpan(EquityCurveRange::Days7), TimeSpan::FromDays(7));
    // An unlisted value falls back to one hour here as well, in line with its two-minute gap
    // above.
    EXPECT_EQ(EquityCurveRangeExtensions::ToTimeSpan(static_cast<EquityCurveRange>(-1)), TimeSpan::FromHours(1));

    const Instant t0 = At(10, 0);
    // The limit itself is still no gap: two minutes pass, and a single tick more makes one. Two
    // points at the same instant have no distance and give no span.
    const struct {
        TimeSpan Distance;
        bool Gap;
    } cases[] = {{TimeSpan::FromMinutes(2), false},
                 {TimeSpan::FromMinutes(2) + TimeSpan::FromTicks(1), true},
                 {TimeSpan::FromSeconds(121), true},
                 {TimeSpan(), false}};
    const TimeSpan maxGap = TimeSpan::FromMinutes(2);
    for (const auto& c : cases) {
        const std::vector<EquitySnapshotPoint> points = {P(t0, 1), P(t0 + c.Distance, 2)};
        const auto spans = EquityCurveSeries::BuildImplicitDisconnectIntervals(points, maxGap);
        // Fatal on a mismatch, because the first element is read below.
        ASSERT_EQ(spans.size(), c.Gap ? 1u : 0u) << c.Distance.Ticks();
        if (c.Gap) {
            // The span runs from one point to the next, so it covers the whole segment between
            // them and not just the time beyond the limit.
            EXPECT_EQ(spans[0], (DisconnectSpan{t0, t0 + c.Distance}));
            const EquityHistorySeries series{points, {}, t0, t0 + c.Distance};
            // The series has no connection intervals and the one-hour range has the same
            // two-minute limit, so a break found here can only come from the implicit span.
            const auto breaks = EquityCurveSeries::BuildBreakList(series, EquityCurveRange::Hour1);
            EXPECT_TRUE(EquityCurveSeries::CrossesDisconnect(t0, t0 + c.Distance, breaks));
        }
    }
    EXPECT_TRUE(EquityCurveSeries::BuildImplicitDisconnectIntervals({}, maxGap).empty());
    // The distance is minus 30 minutes, which does not exceed the limit, so points in reverse
    // order yield no span.
    const std::vector<EquitySnapshotPoint> backwards = {P(At(10, 30), 1), P(At(10, 0), 2)};
    EXPECT_TRUE(EquityCurveSeries::BuildImplicitDisconnectIntervals(backwards, maxGap).empty());
}

TEST(EquityCurveSeriesTests, ExplicitIntervalsBecomeSpansUnlessConnectedOrEmpty) {
    // Unknown counts as disconnected. The interval from 10:07 to 10:07 is empty and the one from
    // 10:09 to 10:08 runs backwards, so neither gives a span. The open one is given the largest
    // instant as its end, which lets later comparisons treat it like the others.
    const std::vector<ConnectionInterval> intervals = {
        Interval(At(10, 0), At(10, 5), ConnectionIntervalState::Connected),
        Interval(At(10, 5), At(10, 6), ConnectionIntervalState::Unknown),
        Interval(At(10, 7), At(10, 7), ConnectionIntervalState::Disconnected),
        Interval(At(10, 9), At(10, 8), ConnectionIntervalState::Disconnected),
        Interval(At(10, 20), std::nullopt, ConnectionIntervalState::Disconnected),
    };
    EXPECT_EQ(EquityCurveSeries::BuildDisconnectIntervals(intervals),
              (std::vector<DisconnectSpan>{{At(10, 5), At(10, 6)}, {At(10, 20), Instant::MaxValue()}}));
    EXPECT_TRUE(EquityCurveSeries::BuildDisconnectIntervals({}).empty());
}

TEST(EquityCurveSeriesTests, SegmentsBreakOnlyWhenTheyOverlapASpanStrictly) {
    const std::vector<DisconnectSpan> spans = {{At(10, 10), At(10, 20)}, {At(10, 40), Instant::MaxValue()}};
    // The rows fit the rule that a segment is broken when A is before the span's end and B is
    // after its start. For 10:00 to 10:10 the second half fails, as 10:10 is not after 10:10; for
    // 10:09 to 10:11 both hold.
    const struct {
        Instant A;
        Instant B;
        bool Broken;
    } cases[] = {
        {At(10, 0), At(10, 10), false},   // ends where the span starts
        {At(10, 20), At(10, 25), false},  // starts where the span ends
        {At(10, 9), At(10, 11), true},
        {At(10, 12), At(10, 13), true},   // inside
        {At(10, 39), At(10, 41), true},   // into the open interval
        {At(11, 0), At(11, 1), true},     // anything after its start
        {At(10, 25), At(10, 40), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EquityCurveSeries::CrossesDisconnect(c.A, c.B, spans), c.Broken) << c.A << " " << c.B;
    }
    EXPECT_FALSE(EquityCurveSeries::CrossesDisconnect(At(10, 0), At(11, 0), {}));
}

// Merging means ordering here, not joining: 10:01 to 10:02 and 10:01 to 10:30 overlap, yet both
// stay in the list.
TEST(EquityCurveSeriesTests, BreakListMergesExplicitAndImplicitSpansByStart) {
    // Neighbouring points are one minute apart except 10:01 and 10:30, whose 29 minutes exceed the
    // two-minute limit and give the one implicit span. The Connected interval starts earliest and
    // would lead the result if it were not left out.
    const EquityHistorySeries series{{P(At(10, 0), 1), P(At(10, 1), 1), P(At(10, 30), 1), P(At(10, 31), 1)},
                                     {Interval(At(10, 40), At(10, 45), ConnectionIntervalState::Disconnected),
                                      Interval(At(10, 1), At(10, 2), ConnectionIntervalState::Unknown),
                                      Interval(At(10, 0), At(10, 1), ConnectionIntervalState::Connected)},
                                     At(10, 0),
                                     At(11, 0)};
    // Explicit (10:40, 10:01) sorted and merged with the implicit 10:01-10:30; the equal starts
    // keep the explicit span first.
    EXPECT_EQ(EquityCurveSeries::BuildBreakList(series, EquityCurveRange::Hour1),
              (std::vector<DisconnectSpan>{{At(10, 1), At(10, 2)}, {At(10, 1), At(10, 30)}, {At(10, 40), At(10, 45)}}));
}

TEST(EquityCurveSeriesTests, TheSweepAgreesWithThePlainBreakTest) {
    // A fixed seed gives the same sequence on every run, so a failing round and step can be
    // reproduced.
    std::mt19937 random(51);
    for (int round = 0; round < 200; ++round) {
        std::vector<DisconnectSpan> spans;
        // Zero to five spans, so the empty list is among the rounds.
        const int count = static_cast<int>(random() % 6);
        for (int i = 0; i < count; ++i) {
            const Instant start = At(10, 0) + TimeSpan::FromSeconds(random() % 600);
            // About one span in seven is open-ended. The others last 0 to 119 seconds, so empty
            // and overlapping spans occur as well.
            spans.push_back({start, random() % 7 == 0 ? Instant::MaxValue() : start + TimeSpan::FromSeconds(random() % 120)});
        }
        // Puts the spans in order of start, the order in which BuildBreakList delivers them.
        std::stable_sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a.Start < b.Start; });
        // One sweep serves the whole round and is asked about segments that only move forward,
        // each starting where the last one ended. The plain test gets the full list every time and
        // so gives the answer to compare with.
        DisconnectSweep sweep(spans);
        Instant a = At(10, 0);
        for (int i = 0; i < 40; ++i) {
            // Steps of 1 to 30 seconds: a segment is never empty, and a long walk can pass the
            // last possible start at 10:09:59.
            const Instant b = a + TimeSpan::FromSeconds(1 + random() % 30);
            ASSERT_EQ(sweep.Crosses(a, b), EquityCurveSeries::CrossesDisconnect(a, b, spans)) << round << " " << i;
            a = b;
        }
    }
}

TEST(EquityCurveSeriesTests, BandsAreCutToTheWindowAndOpenOnesReachItsEnd) {
    // The first interval ends before the window and disappears, the second is cut from 9:50 to
    // 10:00, and the open one is closed at 11:00. The two points are an hour apart, yet that gap
    // adds no band: shading follows the connection intervals only.
    const EquityHistorySeries series{{P(At(10, 0), 1), P(At(11, 0), 1)},
                                     {Interval(At(9, 0), At(9, 30), ConnectionIntervalState::Disconnected),
                                      Interval(At(9, 50), At(10, 10), ConnectionIntervalState::Disconnected),
                                      Interval(At(10, 20), At(10, 25), ConnectionIntervalState::Connected),
                                      Interval(At(10, 30), At(10, 35), ConnectionIntervalState::Unknown),
                                      Interval(At(10, 50), std::nullopt, ConnectionIntervalState::Disconnected)},
                                     At(10, 0),
                                     At(11, 0)};
    const PlotWindow window = EquityCurveSeries::GetPlotWindow(series);
    EXPECT_EQ(EquityCurveSeries::BuildShadedBands(series, window),
              (std::vector<DisconnectSpan>{{At(10, 0), At(10, 10)}, {At(10, 30), At(10, 35)}, {At(10, 50), At(11, 0)}}));
}

TEST(EquityCurveSeriesTests, ThePlotWindowFallsBackToThePointsAndIsNeverEmpty) {
    // The stated range starts and ends at 11:00 and so has no length; the window is then taken
    // from the first and last point.
    EquityHistorySeries series{{P(At(10, 5), 1), P(At(10, 50), 1)}, {}, At(11, 0), At(11, 0)};
    PlotWindow window = EquityCurveSeries::GetPlotWindow(series);
    EXPECT_EQ(window.Start, At(10, 5));
    EXPECT_EQ(window.End, At(10, 50));
    EXPECT_EQ(window.LengthTicks, TimeSpan::FromMinutes(45).Ticks());
    series.Snapshots = {P(At(10, 5), 1), P(At(10, 5), 1)};
    // Both points share one instant, so the points give no length either. The window is then one
    // tick long, which keeps its length usable as a divisor.
    EXPECT_EQ(EquityCurveSeries::GetPlotWindow(series).LengthTicks, 1);
}

TEST(EquityCurveSeriesTests, PointListDropsTheOldestAtCapacity) {
    EquityPointList list;
    QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    // Two samples more than fit, with equities counting up from 0, so the equity of an element
    // tells when it was appended.
    for (int i = 0; i < EquityPointList::Capacity + 2; ++i) {
        list.AppendSample({At(10, 0) + TimeSpan::FromSeconds(i), Decimal(i)});
    }
    EXPECT_EQ(list.Count(), EquityPointList::Capacity);
    // One removal for each append beyond the capacity, so views see single rows leave.
    EXPECT_EQ(removed.count(), 2);
    EXPECT_EQ(inserted.count(), EquityPointList::Capacity + 2);
    const auto values = list.Values();
    // 0 and 1 were the oldest and are gone.
    EXPECT_EQ(values.front().Equity, Decimal(2));
    EXPECT_EQ(values.back().Equity, Decimal(EquityPointList::Capacity + 1));
    const auto* last = qobject_cast<const EquityPoint*>(list.At(list.Count() - 1));
    ASSERT_NE(last, nullptr);
    // The newest equity is the capacity plus one, so this text also ties the case to a capacity of
    // 720.
    EXPECT_EQ(last->property("Equity").toString(), QStringLiteral("721"));
}

} // namespace
} // namespace Norv::Vorerev::App::Controls
