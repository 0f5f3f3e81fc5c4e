/*
 * Checks the scenes that SignalChartScene::Build lays out against hand-worked pixel positions, and
 * calls its static helpers directly. Each scene test starts from Input, which fixes the canvas
 * size and the text measure, builds a frame and then sorts the scene's items by type. Within a
 * type, items are told apart by exact x, dash pattern, text prefix or place in the draw order, so
 * moving or reordering one item can break a test about another.
 */
#include "ChartSceneTestSupport.h"

#include "Norv/Vorerev/App/Controls/SignalChartScene.h"

#include <gtest/gtest.h>

namespace Norv::Vorerev::App::Controls {
namespace {

using namespace Testing;

constexpr double W = 400;
constexpr double H = 140;
// The plot measures 360 x 110 and its top left corner is at (30, 12). The tests write 30 and 12
// out, so a changed margin has to be followed there and in YOf too.
constexpr double PlotW = W - 40;
constexpr double PlotH = H - 30;

SignalChartSceneInput Input(std::vector<double> longValues, std::vector<double> shortValues = {}, double entryMin = 0.1) {
    SignalChartSceneInput input;
    input.PointsLong = std::move(longValues);
    input.PointsShort = std::move(shortValues);
    input.EntryMin = entryMin;
    input.Width = W;
    input.Height = H;
    // A fixed 6 px a character and 13 px of height keep positions that depend on text size free of
    // the machine's fonts.
    input.Measure = [](const QString& text, double) { return QSizeF(6.0 * text.size(), 13); };
    return input;
}

// Dividing by 10.0 gives the double nearest to each tenth; adding 0.1 step by step would drift and
// upset exact comparisons.
std::vector<double> Tenths() {
    std::vector<double> values;
    for (int i = 0; i <= 10; ++i) values.push_back(i / 10.0);
    return values;
}

// The y of a value on a scale [yMin, yMax].
double YOf(double v, double yMin, double yMax) { return (1 - (v - yMin) / (yMax - yMin)) * PlotH + 12; }

// Value-axis labels are known only by their x of exactly 2; they come in draw order, lowest value
// first.
std::vector<ChartText> GridLabels(const ChartScene& scene) {
    std::vector<ChartText> labels;
    for (const ChartText& text : TextsOf(scene)) {
        if (text.TopLeft.x() == 2) labels.push_back(text);
    }
    return labels;
}

TEST(SignalChartSceneTests, NiceStepsAndPercentiles) {
    // Span / N is brought to a round step: 2.4 / 4 = 0.6 gives 0.5, and 6 / 4 = 1.5 gives 2. An N
    // of 0 or -1 counts as 1, so 40 gives 50. A zero span still gets a step above zero. Results do
    // not simply scale by ten: 12 / 4 = 3 goes up to 5, while 1.2 / 4 = 0.3 goes down to 0.2.
    const struct {
        double Span;
        int N;
        double Step;
    } steps[] = {{2.4, 4, 0.5}, {10, 4, 2}, {6, 4, 2}, {12, 4, 5}, {1.2, 4, 0.2}, {0, 4, 2e-7}, {3, 0, 5}, {40, -1, 50}};
    for (const auto& c : steps) {
        EXPECT_DOUBLE_EQ(SignalChartScene::NiceStep(c.Span, c.N), c.Step) << c.Span << " " << c.N;
    }
    // The index is the fraction times (count - 1), with ties going to the even neighbour: that is
    // why 0.5 goes down but 1.5 goes up.
    std::vector<double> eleven = Tenths();
    EXPECT_DOUBLE_EQ(SignalChartScene::Pct(eleven, 0.05), 0.0);   // 0.5 rounds to 0
    EXPECT_DOUBLE_EQ(SignalChartScene::Pct(eleven, 0.95), 1.0);   // 9.5 rounds to 10
    std::vector<double> thirtyOne;
    for (int i = 0; i <= 30; ++i) thirtyOne.push_back(i);
    EXPECT_DOUBLE_EQ(SignalChartScene::Pct(thirtyOne, 0.05), 2);  // 1.5 rounds to 2
    EXPECT_DOUBLE_EQ(SignalChartScene::Pct(thirtyOne, 0.95), 28); // 28.5 rounds to 28
    EXPECT_DOUBLE_EQ(SignalChartScene::Pct({4}, 0.95), 4);
}

// A threshold of 10 over data that ends at 1 must not stretch the scale; only a 3 px strip at the
// plot's top and an arrow label stand for it.
TEST(SignalChartSceneTests, AThresholdFarAboveTheDataLeavesTheChart) {
    const SignalChartFrame frame = SignalChartScene::Build(Input(Tenths(), {}, 10));
    // Scale -0.2 to 1.2, step 0.5.
    const auto labels = GridLabels(frame.Scene);
    EXPECT_EQ(Strings(labels), (QStringList{"0", "0.5", "1"}));
    // Zero lies at (1 - 0.2 / 1.4) * 110 + 12, about 106.3, and the label's top is 7 px higher.
    EXPECT_DOUBLE_EQ(labels[0].TopLeft.y(), YOf(0, -0.2, 1.2) - 7);
    const auto lines = ItemsOf<ChartLine>(frame.Scene);
    EXPECT_TRUE(lines[0].Dash.isEmpty());  // the zero line is solid
    EXPECT_EQ(lines[0].Width, 1);
    EXPECT_EQ(lines[1].Dash, (QVector<qreal>{2, 4}));
    const auto rects = ItemsOf<ChartRect>(frame.Scene);
    ASSERT_EQ(rects.size(), 2u);  // the zone strip and the legend box
    EXPECT_EQ(rects[0].Rect, QRectF(30, 12, PlotW, 3));
    EXPECT_EQ(rects[0].Fill.rgba(), 0x11008000u);
    const auto texts = TextsOf(frame.Scene);
    const auto label = std::find_if(texts.begin(), texts.end(), [](const ChartText& t) { return t.Text.startsWith("↑ "); });
    ASSERT_NE(label, texts.end());
    EXPECT_EQ(label->Text, QStringLiteral("↑ entry · ≥10 points"));
    // Placing by the right edge gives 30 + 360 - 190 = 200, which is under the legend box (x 31 to
    // 223), so the floor of 227 wins.
    EXPECT_EQ(label->TopLeft, QPointF(std::max(227.0, 30 + PlotW - 190), 14));
    EXPECT_EQ(label->PixelSize, 10);
    // No dashed threshold line.
    for (const ChartLine& line : lines) EXPECT_NE(line.Dash, (QVector<qreal>{3, 3}));
}

TEST(SignalChartSceneTests, AThresholdWithinReachIsDrawnWithItsZone) {
    // Only the threshold's size counts: 2 and -2 must give the same scale, line and label.
    for (double entryMin : {2.0, -2.0}) {
        const SignalChartFrame frame = SignalChartScene::Build(Input(Tenths(), {}, entryMin));
        EXPECT_EQ(Strings(GridLabels(frame.Scene)), (QStringList{"0", "0.5", "1", "1.5", "2"}));
        // This is (1 - 2.2 / 2.4) * 110 + 12, about 21.2, so the zone from the plot's top at 12 is
        // about 9.2 px high.
        const double e = YOf(2, -0.2, 2.2);
        const auto lines = ItemsOf<ChartLine>(frame.Scene);
        const auto threshold = std::find_if(lines.begin(), lines.end(), [](const ChartLine& l) { return l.Dash == QVector<qreal>{3, 3}; });
        ASSERT_NE(threshold, lines.end());
        EXPECT_DOUBLE_EQ(threshold->From.y(), e);
        EXPECT_EQ(threshold->Color.rgba(), 0xFF008000u);
        const auto rects = ItemsOf<ChartRect>(frame.Scene);
        EXPECT_DOUBLE_EQ(rects[0].Rect.height(), e - 12);
        const auto texts = TextsOf(frame.Scene);
        const auto label = std::find_if(texts.begin(), texts.end(), [](const ChartText& t) { return t.Text.startsWith("entry"); });
        ASSERT_NE(label, texts.end());
        EXPECT_EQ(label->Text, QStringLiteral("entry · ≥2 points"));
        // Above the line the label would start at about 7.2, higher than the plot's top, so here
        // it goes 2 px below the line.
        EXPECT_DOUBLE_EQ(label->TopLeft.y(), e < 28 ? e + 2 : e - 14);
        EXPECT_DOUBLE_EQ(label->TopLeft.x(), std::max(227.0, 30 + PlotW - 180));
    }
    // A narrow plot keeps the label clear of the legend box.
    SignalChartSceneInput narrow = Input(Tenths(), {}, 2);
    narrow.Width = 800;
    {
        const auto wide = TextsOf(SignalChartScene::Build(narrow).Scene);
        const auto at = std::find_if(wide.begin(), wide.end(), [](const ChartText& t) { return t.Text.startsWith("entry"); });
        EXPECT_DOUBLE_EQ(at->TopLeft.x(), 30 + 760 - 180);
    }
    // Now 30 + 220 - 180 = 70 falls inside the legend box, and the floor applies again.
    narrow.Width = 260;
    const auto texts = TextsOf(SignalChartScene::Build(narrow).Scene);
    const auto label = std::find_if(texts.begin(), texts.end(), [](const ChartText& t) { return t.Text.startsWith("entry"); });
    EXPECT_DOUBLE_EQ(label->TopLeft.x(), 227);
}

TEST(SignalChartSceneTests, WaitingWhenNoShownSeriesHasValues) {
    // Side 0 leaves out the short series and side 1 the long one, so in the last two cases values
    // exist but are hidden. The latest value must not come from them either.
    const struct {
        std::vector<double> Long;
        std::vector<double> Short;
        int Side;
    } cases[] = {{{}, {}, 2}, {{}, {1, 2}, 0}, {{1, 2}, {}, 1}};
    for (const auto& c : cases) {
        SignalChartSceneInput input = Input(c.Long, c.Short);
        input.EntrySide = c.Side;
        input.WaitingText = QStringLiteral("waiting");
        const SignalChartFrame frame = SignalChartScene::Build(input);
        ASSERT_EQ(frame.Scene.Items.size(), 1u);
        const ChartText text = TextsOf(frame.Scene)[0];
        EXPECT_EQ(text.Text, QStringLiteral("waiting"));
        // Seven characters of 6 px make the 42, so the text starts at (179, 63.5).
        EXPECT_EQ(text.TopLeft, QPointF((W - 42) / 2, (H - 13) / 2));
        EXPECT_EQ(frame.LastValue, QStringLiteral("—"));
    }
    SignalChartSceneInput blank = Input({});
    blank.WaitingText.clear();
    EXPECT_EQ(TextsOf(SignalChartScene::Build(blank).Scene)[0].Text, QStringLiteral("—"));
    blank.Width = 0;
    EXPECT_FALSE(SignalChartScene::Build(blank).Drawn);
}

TEST(SignalChartSceneTests, SeriesSpanTheWidthWhateverTheirLength) {
    std::vector<double> longValues(120, 0.2);
    std::vector<double> shortValues(60, -0.1);
    SignalChartFrame frame = SignalChartScene::Build(Input(longValues, shortValues));
    const auto paths = ItemsOf<ChartPath>(frame.Scene);
    ASSERT_EQ(paths.size(), 2u);
    // Each series is spread by its own length: 60 values and 120 values both run from x 30 to 390.
    for (const ChartPath& path : paths) {
        EXPECT_DOUBLE_EQ(path.Figures[0].front().x(), 30);
        EXPECT_DOUBLE_EQ(path.Figures[0].back().x(), 30 + PlotW);
        EXPECT_DOUBLE_EQ(path.Width, 1.4);
    }
    EXPECT_EQ(paths[1].Stroke->rgba(), 0xFF3A6DD6u);
    const auto texts = TextsOf(frame.Scene);
    // The last two texts are the ends of the horizontal axis, read by place. The left one counts
    // the longer series and uses the true minus sign, not a hyphen.
    EXPECT_EQ(texts[texts.size() - 2].Text, QStringLiteral("−120"));
    EXPECT_EQ(texts[texts.size() - 2].TopLeft, QPointF(30, 12 + PlotH + 4));
    EXPECT_EQ(texts.back().TopLeft, QPointF(30 + PlotW - 8, 12 + PlotH + 4));

    frame = SignalChartScene::Build(Input({0.3}));
    const auto dots = ItemsOf<ChartEllipse>(frame.Scene);
    EXPECT_DOUBLE_EQ(dots[0].Rect.left(), 27);
    EXPECT_EQ(TextsOf(frame.Scene)[TextsOf(frame.Scene).size() - 2].Text, QStringLiteral("−1"));
}

TEST(SignalChartSceneTests, LegendMarksAndTheLatestValue) {
    // A row shows the last value to one decimal, then a tick if it reaches EntryMin, else the gap:
    // 0.5 - 0.34 = 0.16 reads 0.2. The tick goes by the unrounded value, so 0.46 reads 0.5 yet
    // ends in ↑0. Latest takes the side with the larger last value and keeps two decimals, so
    // -0.04 shows there while its row reads 0.
    const struct {
        std::vector<double> Long;
        std::vector<double> Short;
        double EntryMin;
        QString Unit;
        QStringList Rows;
        QString Latest;
    } cases[] = {
        {{0.1, 0.34}, {}, 0.5, "points", {"A↑B↓  0.3  ↑0.2"}, "A↑B↓  0.34 points"},
        {{0.5}, {0.46}, 0.5, "点", {"A↑B↓  0.5  ✓", "B↑A↓  0.5  ↑0"}, "A↑B↓  0.50点"},
        {{0.2}, {0.2}, 0.1, "", {"A↑B↓  0.2  ✓", "B↑A↓  0.2  ✓"}, "A↑B↓  0.20 points"},  // a tie reports long
        {{0.1}, {0.7}, 1, "pts", {"A↑B↓  0.1  ↑0.9", "B↑A↓  0.7  ↑0.3"}, "B↑A↓  0.70 pts"},
        {{-0.04}, {}, 0, "points", {"A↑B↓  0  ↑0"}, "A↑B↓  -0.04 points"},
    };
    for (const auto& c : cases) {
        SignalChartSceneInput input = Input(c.Long, c.Short, c.EntryMin);
        input.PointUnitLabel = c.Unit;
        const SignalChartFrame frame = SignalChartScene::Build(input);
        QStringList rows;
        for (const ChartText& text : TextsOf(frame.Scene)) {
            if (text.TopLeft.x() == 47) rows.append(text.Text);
        }
        EXPECT_EQ(rows, c.Rows);
        EXPECT_EQ(frame.LastValue, c.Latest);
        const auto rects = ItemsOf<ChartRect>(frame.Scene);
        // The box grows by 15 px a row, 21 for one and 36 for two, and is the last rectangle
        // drawn.
        EXPECT_EQ(rects.back().Rect, QRectF(31, 13, 192, 15.0 * c.Rows.size() + 6));
        EXPECT_EQ(rects.back().Fill.alpha(), 0xB7);
    }
}

TEST(SignalChartSceneTests, UnitsAndOneDecimalTexts) {
    EXPECT_EQ(SignalChartScene::AppendPointUnit("0.34", "点"), QStringLiteral("0.34点"));
    EXPECT_EQ(SignalChartScene::AppendPointUnit("0.34", "points"), QStringLiteral("0.34 points"));
    EXPECT_EQ(SignalChartScene::AppendPointUnit("0.34", ""), QStringLiteral("0.34 points"));
    // A value that rounds to zero loses its sign. The tie at 0.25 goes up, unlike the ties to even
    // in Pct.
    EXPECT_EQ(SignalChartScene::FormatOneDecimal(-0.04), QStringLiteral("0"));
    EXPECT_EQ(SignalChartScene::FormatOneDecimal(-0.0), QStringLiteral("0"));
    EXPECT_EQ(SignalChartScene::FormatOneDecimal(-0.06), QStringLiteral("-0.1"));
    EXPECT_EQ(SignalChartScene::FormatOneDecimal(0.25), QStringLiteral("0.3"));
    // A grid starting at ceiling(-0.2 / 0.5) * 0.5, a negative zero, still reads "0".
    const auto labels = GridLabels(SignalChartScene::Build(Input(Tenths(), {}, 10)).Scene);
    EXPECT_EQ(labels[0].Text, QStringLiteral("0"));
}

TEST(SignalChartSceneTests, TheDesignSampleIsDeterministic) {
    // The sign of the seed does not matter, and the second series is the first one mirrored and
    // lowered by 0.05.
    std::vector<double> a, b, c, d;
    SignalChartScene::DesignSampleSeries(3, a, b);
    SignalChartScene::DesignSampleSeries(-3, c, d);
    ASSERT_EQ(a.size(), 120u);
    EXPECT_EQ(a, c);
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_DOUBLE_EQ(b[i], -a[i] - 0.05);
    SignalChartScene::DesignSampleSeries(4, c, d);
    EXPECT_NE(a, c);
}

} // namespace
} // namespace Norv::Vorerev::App::Controls
