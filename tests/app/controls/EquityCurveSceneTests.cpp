/*
 * Builds equity curve frames from small hand-made series and checks the primitives and header
 * texts that come out. Series spaces equities evenly from a start time, Build passes them to
 * EquityCurveScene::Build with fixed settings, and the tests pick rects, lines, paths, ellipses
 * and texts out of the frame's scene. Many checks find items by position and so rest on the
 * drawing order: the area path comes before the line, value labels before time labels, the ring
 * before the dot. Formatting of axis values and times is also tested directly.
 */
#include "ChartSceneTestSupport.h"

#include "Norv/Vorerev/App/Controls/EquityCurveScene.h"
#include "Norv/Vorerev/App/Controls/EquityCurveSeries.h"

#include <QSet>

#include <array>

#include <gtest/gtest.h>

#include <cmath>

namespace Norv::Vorerev::App::Controls {
namespace {

using namespace Testing;
using Norv::Base::Culture;
using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Base::TimeSpan;
using State::Repositories::ConnectionInterval;
using State::Repositories::ConnectionIntervalState;
using State::Repositories::EquityHistorySeries;
using State::Repositories::EquitySnapshotPoint;

Instant At(int hour, int minute, int second = 0) { return Instant::FromUtc(2026, 3, 14, hour, minute, second); }

// The window is one hour long however many equities are given. With the default step, 120 equities
// fill it from 10:00:00 to 10:59:30, while two cover just its first 30 seconds.
EquityHistorySeries Series(std::vector<Decimal> equities, Instant start = At(10, 0), TimeSpan step = TimeSpan::FromSeconds(30)) {
    EquityHistorySeries series;
    series.RangeStart = start;
    series.RangeEnd = start + TimeSpan::FromHours(1);
    Instant at = start;
    for (const Decimal& equity : equities) {
        series.Snapshots.push_back(EquitySnapshotPoint{at, equity, {}, {}, {}, {}});
        at += step;
    }
    return series;
}

// The input keeps a pointer to the series, so the caller's series must live through the call. Null
// is allowed and stands for no data.
EquityCurveFrame Build(const EquityHistorySeries* series, double width = 400, double height = 140,
                       EquityCurveRange range = EquityCurveRange::Hour1) {
    EquityCurveSceneInput input;
    input.Series = series;
    input.Range = range;
    input.Width = width;
    input.Height = height;
    // Fixed to UTC so that the time labels do not depend on the machine's zone.
    input.Zone = QTimeZone::utc();
    return EquityCurveScene::Build(input);
}

QStringList ValueLabels(const ChartScene& scene) {
    QStringList labels;
    for (const ChartText& text : TextsOf(scene)) {
        // Value labels are told apart from time labels by their width of 48 alone; a change of
        // that width in the scene would leave this list empty.
        if (text.Width == 48) labels.append(text.Text);
    }
    return labels;
}

TEST(EquityCurveSceneTests, AxisValuesRoundAwayFromZeroAndNeverShowANegativeZero) {
    // Ties go away from zero: 15250 is 15.25k and reads $15.3k, and -0.005 reads -$0.01. The unit
    // is chosen before rounding, so 999999 stays in thousands as $1000k, and -999.6 becomes -$1000
    // without a k. A value that rounds to zero, such as -0.001, loses its sign.
    const struct {
        const char* Value;
        const char* Text;
    } cases[] = {
        {"1234567", "$1.2M"}, {"15250", "$15.3k"}, {"-2500", "-$2.5k"}, {"999", "$999"},   {"12.345", "$12.35"},
        {"0", "$0"},          {"999999", "$1000k"}, {"-0.001", "$0"},   {"-0.25", "-$0.25"}, {"100", "$100"},
        {"-0.005", "-$0.01"}, {"1000000", "$1M"},  {"-999.6", "-$1000"},
    };
    for (const auto& c : cases) {
        // Parsed from text because a double cannot hold 12.345 exactly, and the tie would be lost.
        EXPECT_EQ(EquityCurveScene::FormatAxisValue(Decimal::Parse(c.Value)), QString::fromUtf8(c.Text)) << c.Value;
    }
}

TEST(EquityCurveSceneTests, HeaderTextsFollowTheTrend) {
    // The percentage is the change over the first equity: 345.678 / 12000 gives +2.88%. A first
    // equity of 0 gives 0.00% in place of a division by zero, and from -100 to -50 the result is
    // 50 / -100 = -50.00% beside a positive amount. No change at all counts as up and is green.
    const struct {
        std::vector<const char*> Equities;
        const char* Last;
        const char* Delta;
        QRgb Color;
    } cases[] = {
        {{"10000", "10000"}, "$10,000.00", "+$0.00 (+0.00%)", 0xFF43D08A},
        {{"0", "50"}, "$50.00", "+$50.00 (+0.00%)", 0xFF43D08A},
        {{"12300", "12287.7"}, "$12,287.70", "-$12.30 (-0.10%)", 0xFFF06F65},
        // Rising but negative: not up. A negative equity reads as any loss does, "-$50.00".
        {{"-100", "-50"}, "-$50.00", "+$50.00 (-50.00%)", 0xFFF06F65},
        {{"12000", "12345.678"}, "$12,345.68", "+$345.68 (+2.88%)", 0xFF43D08A},
    };
    for (const auto& c : cases) {
        std::vector<Decimal> equities;
        for (const char* e : c.Equities) equities.push_back(Decimal::Parse(e));
        const EquityHistorySeries series = Series(equities);
        const EquityCurveFrame frame = Build(&series);
        EXPECT_EQ(frame.LastValue, QString::fromUtf8(c.Last));
        EXPECT_EQ(frame.DeltaValue, QString::fromUtf8(c.Delta));
        // Asserted, since the next check dereferences the optional.
        ASSERT_TRUE(frame.DeltaColor);
        EXPECT_EQ(frame.DeltaColor->rgba(), c.Color) << c.Delta;
        // The line takes the delta's colour.
        const auto paths = ItemsOf<ChartPath>(frame.Scene);
        ASSERT_EQ(paths.size(), 2u);
        EXPECT_EQ(paths[1].Stroke->rgba(), c.Color);
    }
}

TEST(EquityCurveSceneTests, FlatAndZeroSeriesArePaddedAroundTheirValue) {
    const EquityHistorySeries flat = Series({Decimal(10000), Decimal(10000), Decimal(10000)});
    EquityCurveFrame frame = Build(&flat);
    // A flat series gets one label, its value, never three alike.
    EXPECT_EQ(ValueLabels(frame.Scene), (QStringList{"$10k"}));
    // The height of 140 less 16 at the top and 16 at the bottom leaves 108. Half of that plus the
    // 8-pixel inset puts a flat line at y = 62.
    const double plotH = 140 - 16 - 16;
    const auto line = ItemsOf<ChartPath>(frame.Scene)[1];
    for (const QPointF& point : line.Figures.at(0)) {
        EXPECT_DOUBLE_EQ(point.y(), 0.5 * plotH + 8);
    }
    // Zero gets its own check because a margin taken as a share of the value would be zero too and
    // leave no range to scale by.
    const EquityHistorySeries zeros = Series({Decimal(0), Decimal(0)});
    frame = Build(&zeros);
    EXPECT_EQ(ValueLabels(frame.Scene), (QStringList{"$0"}));
    EXPECT_EQ(frame.DeltaValue, QStringLiteral("+$0.00 (+0.00%)"));
}

// A narrow series takes as many decimals as keep its labels apart.
TEST(EquityCurveSceneTests, AxisLabelsOfANarrowSeriesNeverRepeat) {
    // The values run from the top label to the bottom one. In thousands, 10000.3 and 10000.2 first
    // differ at the fourth decimal, hence $10.0003k and $10.0002k. Zeros at the end are dropped,
    // so the last of the 150 row reads $150 beside $150.4.
    const struct {
        std::array<double, 3> Values;
        QStringList Labels;
    } cases[] = {
        {{12000, 11000, 10000}, {"$12k", "$11k", "$10k"}},
        {{10030, 10020, 10010}, {"$10.03k", "$10.02k", "$10.01k"}},
        {{10000.3, 10000.2, 10000.1}, {"$10.0003k", "$10.0002k", "$10.0001k"}},
        {{1250000, 1240000, 1230000}, {"$1.25M", "$1.24M", "$1.23M"}},
        {{150.4, 150.2, 150}, {"$150.4", "$150.2", "$150"}},
        {{0.03, 0.02, 0.01}, {"$0.03", "$0.02", "$0.01"}},
    };
    for (const auto& c : cases) {
        const auto labels = EquityCurveScene::AxisValueLabels(c.Values, false);
        EXPECT_EQ(QStringList(labels.begin(), labels.end()), c.Labels) << c.Values[0];
    }
    // The flag marks a flat series: just the middle label is filled, though the three values
    // differ slightly.
    const auto flat = EquityCurveScene::AxisValueLabels({10000.005, 10000, 9999.995}, true);
    EXPECT_EQ(QStringList(flat.begin(), flat.end()), (QStringList{"", "$10k", ""}));
    // The series itself: 10000 to 10002 draws three different labels.
    const EquityHistorySeries narrow = Series({Decimal(10000), Decimal(10001), Decimal(10002)});
    const QStringList drawn = ValueLabels(Build(&narrow).Scene);
    ASSERT_EQ(drawn.size(), 3);
    // A set drops duplicates, so its size falls below 3 as soon as two labels are alike.
    EXPECT_EQ(QSet<QString>(drawn.begin(), drawn.end()).size(), 3) << drawn.join(" ").toStdString();
}

TEST(EquityCurveSceneTests, GeometryLayersAndLabelPositions) {
    const EquityHistorySeries series = Series({Decimal(100), Decimal(120), Decimal(110)});
    const EquityCurveFrame frame = Build(&series, 400, 140);
    // The width of 400 less 52 for the value labels (a gap of 4 and the label's 48) gives 348. The
    // base is 140 - 16 = 124, and the plot height is 124 - 16 = 108.
    const double plotW = 348, base = 124, plotH = 108;
    QStringList kinds;
    for (const ChartPrimitive& item : frame.Scene.Items) kinds.append(QString::fromLatin1(KindOf(item)));
    // Later items cover earlier ones: the grid and labels lie lowest, then the area, the line over
    // it, and the dot's ring and centre on top.
    EXPECT_EQ(kinds, (QStringList{"line", "line", "line", "text", "text", "text", "text", "text", "text", "path", "path",
                                  "ellipse", "ellipse"}));
    const auto lines = ItemsOf<ChartLine>(frame.Scene);
    EXPECT_DOUBLE_EQ(lines[0].From.y(), 0.25 * plotH + 8);
    EXPECT_DOUBLE_EQ(lines[2].To.x(), plotW);
    EXPECT_EQ(lines[1].Dash, (QVector<qreal>{2, 4}));
    EXPECT_EQ(lines[1].Color.rgba(), 0xFFD3D3D3u);
    const auto texts = TextsOf(frame.Scene);
    EXPECT_DOUBLE_EQ(texts[0].TopLeft.x(), plotW + 4);
    EXPECT_DOUBLE_EQ(texts[0].TopLeft.y(), 0.25 * plotH + 8 - 7);
    EXPECT_EQ(texts[0].Align, Qt::AlignRight);
    // The top grid line is a quarter of the way down from 120 to 100, so its value is 120 - 0.25 *
    // 20 = 115.
    EXPECT_EQ(texts[0].Text, QStringLiteral("$115"));
    EXPECT_EQ(texts[0].Color.rgba(), 0xFF6B7C73u);
    // Time labels: start, middle and end of the window [10:00, 11:00].
    EXPECT_EQ(Strings({texts[3], texts[4], texts[5]}), (QStringList{"10:00", "10:30", "11:00"}));
    // The middle label starts 36 left of the centre, at 138, and the last one 72 left of the
    // plot's right edge, at 276, so that neither runs out of the plot.
    EXPECT_DOUBLE_EQ(texts[4].TopLeft.x(), plotW * 0.5 - 36);
    EXPECT_DOUBLE_EQ(texts[5].TopLeft.x(), plotW - 72);
    EXPECT_DOUBLE_EQ(texts[5].TopLeft.y(), base + 1);
    // The dot: a 7-pixel ring under a 5-pixel dot on the last point.
    const auto dots = ItemsOf<ChartEllipse>(frame.Scene);
    // The third point lies 60 seconds into the hour, at 60 / 3600 * 348 = 5.8. Its value 110 is
    // halfway between 100 and 120, which gives y = 54 + 8 = 62.
    const double lastX = 60.0 / 3600.0 * plotW;
    const double lastY = (1 - (110.0 - 100.0) / 20.0) * plotH + 8;
    EXPECT_DOUBLE_EQ(dots[0].Rect.center().x(), lastX);
    EXPECT_DOUBLE_EQ(dots[1].Rect.center().y(), lastY);
    EXPECT_EQ(dots[0].Rect.width(), 7);
    EXPECT_EQ(dots[0].Fill, QColor(Qt::white));
    EXPECT_EQ(dots[1].Rect.width(), 5);
}

TEST(EquityCurveSceneTests, NarrowPlotsKeepAOnePixelPlot) {
    const EquityHistorySeries series = Series({Decimal(1), Decimal(2), Decimal(3)});
    // After the 52 pixels for labels, 53 leaves exactly 1, while 20 would leave -32 and is held at
    // 1.
    for (double width : {53.0, 20.0}) {
        const EquityCurveFrame frame = Build(&series, width);
        const ChartPath line = ItemsOf<ChartPath>(frame.Scene)[1];
        for (const QPointF& point : line.Figures.at(0)) {
            EXPECT_GE(point.x(), 0);
            EXPECT_LE(point.x(), 1);
        }
        // The plot of 1 plus the gap of 4, the same for both widths.
        EXPECT_DOUBLE_EQ(TextsOf(frame.Scene)[0].TopLeft.x(), 5);
    }
}

TEST(EquityCurveSceneTests, EmptyOrUnsizedPlots) {
    const EquityHistorySeries one = Series({Decimal(1)});
    // One point makes no line, so it is treated like no series at all.
    for (const EquityHistorySeries* series : {static_cast<const EquityHistorySeries*>(nullptr), &one}) {
        const EquityCurveFrame frame = Build(series);
        EXPECT_TRUE(frame.Scene.Items.empty());
        // An optional without a value is not equal to an empty string, so this asks for a header
        // that is actively cleared, unlike the unsized plot below.
        EXPECT_EQ(frame.LastValue, QString());
        EXPECT_EQ(frame.DeltaValue, QString());
    }
    const EquityHistorySeries two = Series({Decimal(1), Decimal(2)});
    const EquityCurveFrame unsized = Build(&two, 0, 140);
    EXPECT_TRUE(unsized.Scene.Items.empty());
    EXPECT_FALSE(unsized.LastValue);  // keeps what it showed
}

TEST(EquityCurveSceneTests, ADisconnectionMidWindowShadesAndSplitsLineAndArea) {
    std::vector<Decimal> equities;
    // The cycle of 7 keeps the series from being flat. Sample 119 is again 1000, as the first, so
    // the trend is no change and the colours below are the green ones.
    for (int i = 0; i < 120; ++i) equities.push_back(Decimal(1000 + (i % 7)));
    EquityHistorySeries series = Series(equities);
    // No samples while disconnected.
    std::erase_if(series.Snapshots, [](const EquitySnapshotPoint& p) { return p.BucketAt > At(10, 20) && p.BucketAt < At(10, 30); });
    series.Intervals.push_back(ConnectionInterval{"1", "a", At(10, 20), At(10, 30), ConnectionIntervalState::Disconnected, {}});
    // A connected interval must leave no band; the check for a single rect below depends on it.
    series.Intervals.push_back(ConnectionInterval{"2", "a", At(10, 40), At(10, 41), ConnectionIntervalState::Connected, {}});
    const EquityCurveFrame frame = Build(&series, 400, 140);
    const double plotW = 348, base = 124;
    const auto rects = ItemsOf<ChartRect>(frame.Scene);
    ASSERT_EQ(rects.size(), 1u);
    // Ten minutes from 10:20 in a window of sixty: the band starts at 116 and is 58 wide.
    EXPECT_DOUBLE_EQ(rects[0].Rect.left(), 20.0 / 60 * plotW);
    EXPECT_DOUBLE_EQ(rects[0].Rect.width(), 10.0 / 60 * plotW);
    EXPECT_DOUBLE_EQ(rects[0].Rect.top(), 0);
    EXPECT_DOUBLE_EQ(rects[0].Rect.height(), base);
    EXPECT_EQ(rects[0].Fill.rgba(), 0x2E7A7A7Au);
    EXPECT_TRUE(std::holds_alternative<ChartRect>(frame.Scene.Items.front()));  // bands lie lowest

    const auto paths = ItemsOf<ChartPath>(frame.Scene);
    const ChartPath& area = paths[0];
    const ChartPath& line = paths[1];
    // 10:00-10:20 and 10:30-10:59:30: the segment from 10:20 to 10:30 crosses the band.
    ASSERT_EQ(line.Figures.size(), 2u);
    // Both ends of the gap keep their samples. Indices 0 to 40 make 41 points up to 10:20, and 60
    // to 119 make 60 points from 10:30.
    EXPECT_EQ(line.Figures[0].size(), 41);
    EXPECT_EQ(line.Figures[1].size(), 60);
    ASSERT_EQ(area.Figures.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const QPolygonF& figure = area.Figures[i];
        // The last two points close the area along y = 116, where the lowest value lies: first
        // under the line's last point, then back under its first.
        EXPECT_DOUBLE_EQ(figure.back().y(), base - 8);
        EXPECT_DOUBLE_EQ(figure[figure.size() - 2].y(), base - 8);
        EXPECT_DOUBLE_EQ(figure.back().x(), line.Figures[i].front().x());
        EXPECT_DOUBLE_EQ(figure[figure.size() - 2].x(), line.Figures[i].back().x());
    }
    const auto* gradient = std::get_if<ChartGradient>(&area.Fill);
    ASSERT_NE(gradient, nullptr);
    EXPECT_EQ(gradient->Top.rgba(), 0x2E43D08Au);
    // The fill fades out completely towards the bottom.
    EXPECT_EQ(gradient->Bottom.alpha(), 0);
}

TEST(EquityCurveSceneTests, AnOpenDisconnectionBreaksEverythingAfterItsStartAndShadesToTheEnd) {
    std::vector<Decimal> equities(120, Decimal(500));
    EquityHistorySeries series = Series(equities);
    // No end time means the disconnection is still going on.
    series.Intervals.push_back(ConnectionInterval{"1", "a", At(10, 45), std::nullopt, ConnectionIntervalState::Disconnected, {}});
    const EquityCurveFrame frame = Build(&series, 400, 140);
    const auto rects = ItemsOf<ChartRect>(frame.Scene);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_DOUBLE_EQ(rects[0].Rect.right(), 348);
    // Only the part before 10:45 is drawn; every later segment is broken and has one point.
    const auto paths = ItemsOf<ChartPath>(frame.Scene);
    ASSERT_EQ(paths[1].Figures.size(), 1u);
    // Sample 90 falls exactly on 10:45. The segment that ends there is still whole, so indices 0
    // to 90 make 91 points.
    EXPECT_EQ(paths[1].Figures[0].size(), 91);
    EXPECT_EQ(paths[0].Figures.size(), 1u);
    // The last point keeps its dot.
    EXPECT_EQ(ItemsOf<ChartEllipse>(frame.Scene).size(), 2u);
}

TEST(EquityCurveSceneTests, ThemeColoursReplaceTheFallbacks) {
    const EquityHistorySeries series = Series({Decimal(1), Decimal(2)});
    EquityCurveSceneInput input;
    input.Series = &series;
    input.Width = 300;
    input.Height = 140;
    input.Zone = QTimeZone::utc();
    input.Theme = [](const char* key) -> std::optional<QColor> {
        // Wrapped in a string_view to compare the text; comparing the bare pointers would compare
        // addresses. A key without a colour here returns nullopt and leaves the fallback in use.
        if (std::string_view(key) == "NorvMutedBrush") return QColor(100, 100, 100);
        if (std::string_view(key) == "NorvAccentBrush") return QColor(0, 200, 0);
        return std::nullopt;
    };
    EquityHistorySeries banded = series;
    // An interval of unknown state is shaded as well, not just a disconnected one.
    banded.Intervals.push_back(ConnectionInterval{"1", "a", At(10, 0), std::nullopt, ConnectionIntervalState::Unknown, {}});
    input.Series = &banded;
    const EquityCurveFrame frame = EquityCurveScene::Build(input);
    const auto rects = ItemsOf<ChartRect>(frame.Scene);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].Fill.rgb(), QColor(100, 100, 100).rgb());
    // 255 * 0.18 = 45.9 rounds to 46, which is 0x2E, the same alpha as in the fallback band
    // colour.
    EXPECT_EQ(rects[0].Fill.alpha(), qRound(255 * 0.18));
    EXPECT_EQ(*frame.DeltaColor, QColor(0, 200, 0));
    EXPECT_EQ(TextsOf(frame.Scene)[0].Color, QColor(100, 100, 100));
}

TEST(EquityCurveSceneTests, TimeLabelsAreLocalInTheSettingsCulture) {
    const Instant at = At(1, 5);
    const QTimeZone plusEight(8 * 3600);
    // 01:05 UTC is 09:05 at eight hours ahead. The one-day range shows date and time, the 7 and 30
    // day ranges just the date, and four hours just the time. A null culture is accepted.
    EXPECT_EQ(EquityCurveScene::FormatAxisTime(at, EquityCurveRange::Day1, &Culture::EnUs(), plusEight), QStringLiteral("3/14 09:05"));
    EXPECT_EQ(EquityCurveScene::FormatAxisTime(at, EquityCurveRange::Days7, &Culture::ZhCn(), plusEight), QStringLiteral("3/14"));
    EXPECT_EQ(EquityCurveScene::FormatAxisTime(at, EquityCurveRange::Days30, nullptr, QTimeZone::utc()), QStringLiteral("3/14"));
    EXPECT_EQ(EquityCurveScene::FormatAxisTime(at, EquityCurveRange::Hours4, nullptr, plusEight), QStringLiteral("09:05"));
    // A range value of 17 reads like the four-hour one, time only. At three and a half hours
    // behind, 01:05 falls on the evening before, 21:35.
    EXPECT_EQ(EquityCurveScene::FormatAxisTime(at, static_cast<EquityCurveRange>(17), nullptr, QTimeZone(-3 * 3600 - 1800)),
              QStringLiteral("21:35"));
}

TEST(EquityCurveSceneTests, DenseSegmentsKeepEachColumnsExtremesAndTheExactEnds) {
    // A day of one-second points on a 1,600-pixel plot: the line is drawn through at most four
    // points per pixel column, with the lowest and highest values and the last point exact.
    std::vector<Decimal> equities;
    equities.reserve(86400);
    for (int i = 0; i < 86400; ++i) {
        // The slow wave stays within 50 of 10000, and one single sample jumps by 500. Thinning
        // that merely skipped points would most likely lose it.
        equities.push_back(Decimal(10000 + static_cast<int>(std::lround(50 * std::sin(i / 300.0)))) + Decimal(i == 40000 ? 500 : 0));
    }
    EquityHistorySeries series = Series(equities, At(0, 0), TimeSpan::FromSeconds(1));
    // Series sets a window of one hour, so it has to be widened to the whole day.
    series.RangeEnd = At(0, 0) + TimeSpan::FromDays(1);
    const EquityCurveFrame frame = Build(&series, 1600, 140, EquityCurveRange::Day1);
    const ChartPath line = ItemsOf<ChartPath>(frame.Scene)[1];
    ASSERT_EQ(line.Figures.size(), 1u);
    const QPolygonF& drawn = line.Figures[0];
    // The plot is 1600 - 52 = 1548 wide, which touches 1549 columns counting both edges. That
    // allows 6196 points for 86400 samples, about 56 per column.
    EXPECT_LE(drawn.size(), 4 * 1549);
    double top = 1e9, bottom = -1e9;
    for (const QPointF& point : drawn) {
        top = std::min(top, point.y());
        bottom = std::max(bottom, point.y());
    }
    const double plotH = 108;
    EXPECT_DOUBLE_EQ(top, 8);              // the spike of 10,500 is the maximum
    EXPECT_DOUBLE_EQ(bottom, plotH + 8);   // and the lowest value is kept as well
    const auto dots = ItemsOf<ChartEllipse>(frame.Scene);
    // The line must end exactly under the dot, so thinning may not move or drop the last sample.
    EXPECT_DOUBLE_EQ(drawn.back().x(), dots[1].Rect.center().x());
    EXPECT_DOUBLE_EQ(drawn.back().y(), dots[1].Rect.center().y());
    // Sparse segments are drawn point for point.
    const EquityHistorySeries sparse = Series({Decimal(1), Decimal(3), Decimal(2), Decimal(5)});
    EXPECT_EQ(ItemsOf<ChartPath>(Build(&sparse, 1600).Scene)[1].Figures[0].size(), 4);
}

} // namespace
} // namespace Norv::Vorerev::App::Controls
