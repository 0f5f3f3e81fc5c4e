/*
 * Converts equity snapshots into drawing primitives, along with the texts and colour for the last
 * value and its change. Build maps time to x and equity to y, cuts the curve at disconnections,
 * thins dense segments and formats the axis labels. It appends items from back to front, bands
 * first and the end marker last, because the painter draws them in list order. It keeps nothing
 * between calls, so the plot can build a trial frame without side effects.
 */
#include "Norv/Vorerev/App/Controls/EquityCurveScene.h"

#include "Norv/Base/NumberFormat.h"
#include "Norv/Vorerev/App/Controls/EquityCurveSeries.h"
#include "Norv/Vorerev/App/Figure.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <exception>

namespace Norv::Vorerev::App::Controls {

using Norv::Base::Culture;
using Norv::Base::Decimal;
using Norv::Base::FormatNumber;
using Norv::Base::Instant;
using Norv::Base::MidpointRounding;
using Norv::Base::TimeSpan;

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The fallback applies both when there is no lookup and when the lookup does not know the key.
QColor Themed(const EquityCurveSceneInput& input, const char* key, const QColor& fallback) {
    if (input.Theme) {
        if (std::optional<QColor> color = input.Theme(key)) {
            return *color;
        }
    }
    return fallback;
}

QColor WithAlpha(QColor color, int alpha) {
    color.setAlpha(alpha);
    return color;
}

// The points of one segment, as x and value: [begin, end) of the series.
struct SegmentPoints {
    // Borrowed, not copied: both vectors must outlive the segment, and index i must mean the same
    // point in each.
    const std::vector<double>& Xs;
    const std::vector<double>& Values;
    std::size_t Begin;
    std::size_t End;
};

// The points of one segment as drawn: all of them, or each pixel column's first, lowest,
// highest and last when the segment is denser than the limit. Heights are worked out only
// for the points drawn.
template<class ToY>
void ReduceSegment(const SegmentPoints& segment, const ToY& Y, QPolygonF& out) {
    const std::vector<double>& xs = segment.Xs;
    const std::vector<double>& values = segment.Values;
    const std::size_t count = segment.End - segment.Begin;
    out.clear();
    // Counts the pixel columns touched, ends included: x from 10.2 to 13.9 gives 13 - 10 + 1 = 4.
    // The segment must not be empty, and its xs must ascend, because a column is taken as one
    // unbroken run.
    const double columns = std::floor(xs[segment.End - 1]) - std::floor(xs[segment.Begin]) + 1;
    if (static_cast<double>(count) <= EquityCurveScene::MaxPointsPerColumn * columns) {
        out.reserve(static_cast<qsizetype>(count));
        for (std::size_t i = segment.Begin; i < segment.End; ++i) {
            out.append(QPointF(xs[i], Y(values[i])));
        }
        return;
    }
    out.reserve(static_cast<qsizetype>(std::min<double>(static_cast<double>(count), 4 * columns)));
    std::size_t begin = segment.Begin;
    double column = std::floor(xs[begin]);
    while (begin < segment.End) {
        std::size_t end = begin + 1;
        std::size_t low = begin;
        std::size_t high = begin;
        double next = column;
        // The assignment inside the condition keeps the column that ended the run, which becomes
        // the next column below. If the segment ends instead, `next` is stale, but the outer loop
        // stops too.
        while (end < segment.End && (next = std::floor(xs[end])) == column) {
            if (values[end] < values[low]) low = end;
            if (values[end] > values[high]) high = end;
            ++end;
        }
        // Ordering low and high by index keeps the output running left to right. For values 5, 9,
        // 2, 6 at indices 0 to 3, low is 2 and high is 1, so the picks are 0, 1, 2, 3.
        const std::size_t picks[4] = {begin, std::min(low, high), std::max(low, high), end - 1};
        // segment.End is an index no pick can have, so the first pick is always added. Repeats are
        // adjacent and are skipped: values 5, 5, 9 give picks 0, 0, 2, 2 and thus two points.
        std::size_t previous = segment.End;
        for (std::size_t pick : picks) {
            if (pick != previous) {
                out.append(QPointF(xs[pick], Y(values[pick])));
                previous = pick;
            }
        }
        begin = end;
        column = next;
    }
}

QString FormatMoney(const Decimal& value, const char* format) { return Q(FormatNumber(value, format)); }

} // namespace

// The unit is chosen from the absolute value before rounding. 1234.56 becomes 1.23456 with one
// decimal and reads "$1.2k"; one extra decimal gives "$1.23k". Since the unit is already fixed,
// 999.5 rounds to "$1000" and does not turn into thousands.
QString EquityCurveScene::FormatAxisValue(const Decimal& value, int extraDecimals) {
    const Decimal a = Decimal::Abs(value);
    Decimal scaled = a;
    int decimals = 2;
    const char* suffix = "";
    if (a >= Decimal(1'000'000)) {
        scaled = a / Decimal(1'000'000);
        decimals = 1;
        suffix = "M";
    } else if (a >= Decimal(1'000)) {
        scaled = a / Decimal(1'000);
        decimals = 1;
        suffix = "k";
    } else if (a >= Decimal(100)) {
        decimals = 0;
    }
    // A negative extra counts as zero, so the decimals cannot fall below the unit's own number.
    decimals += std::max(0, extraDecimals);
    const std::string format = decimals == 0 ? std::string("0") : "0." + std::string(static_cast<std::size_t>(decimals), '#');
    const Decimal shown = Decimal::Round(scaled, decimals, MidpointRounding::AwayFromZero);
    // A value that rounds to zero reads "$0", never "-$0".
    const QString sign = value.IsNegative() && !shown.IsZero() ? QStringLiteral("-$") : QStringLiteral("$");
    return sign + Q(FormatNumber(shown, format)) + QLatin1String(suffix);
}

std::array<QString, 3> EquityCurveScene::AxisValueLabels(const std::array<double, 3>& values, bool flat) {
    // A flat curve gets one label, on the middle line where the curve itself lies; the others
    // would name values that come from padding alone.
    if (flat) {
        return {QString(), FormatAxisValue(Decimal::FromDouble(values[1]), 2), QString()};
    }
    std::array<QString, 3> labels;
    // Adds decimals to all three labels together until their texts differ. For 10075, 10050 and
    // 10025 the first step gives 10.1k twice, the next gives 10.08k, 10.05k and 10.03k, and the
    // loop returns.
    for (int extra = 0; extra <= 6; ++extra) {
        for (std::size_t i = 0; i < labels.size(); ++i) {
            labels[i] = FormatAxisValue(Decimal::FromDouble(values[i]), extra);
        }
        if (labels[0] != labels[1] && labels[1] != labels[2] && labels[0] != labels[2]) {
            return labels;
        }
    }
    // Still alike at the finest step: fewer labels rather than a repeated one.
    if (labels[1] == labels[0]) labels[0].clear();
    // The middle label is the one that is kept, so the centre grid line stays labelled.
    if (labels[2] == labels[1] || labels[2] == labels[0]) labels[2].clear();
    return labels;
}

QString EquityCurveScene::FormatAxisTime(Instant at, EquityCurveRange range, const Culture* culture,
                                         const QTimeZone& zone) {
    const Culture& used = culture != nullptr ? *culture : Culture::Invariant();
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(at.ToUnixMilliseconds(), QTimeZone::utc());
    // The offset is taken at the labelled instant, so labels on either side of a daylight-saving
    // change each get their own. An invalid zone means UTC.
    const int offsetSeconds = zone.isValid() ? zone.offsetFromUtc(utc) : 0;
    // Integer division leaves whole minutes: 19800 seconds become 330 minutes, and leftover
    // seconds are dropped.
    const Instant local = at.ToOffset(TimeSpan::FromMinutes(offsetSeconds / 60));
    const char* format = "HH:mm";
    switch (range) {
    case EquityCurveRange::Day1: format = "M/d HH:mm"; break;
    case EquityCurveRange::Days7:
    case EquityCurveRange::Days30: format = "M/d"; break;
    default: break;
    }
    return Q(local.ToString(format, used.DateNames()));
}

EquityCurveFrame EquityCurveScene::Build(const EquityCurveSceneInput& input) {
    EquityCurveFrame frame;
    const State::Repositories::EquityHistorySeries* series = input.Series;
    if (series == nullptr || series->Snapshots.size() < 2) {
        // Empty strings are set on purpose here: they clear the displayed texts. The return for a
        // missing size below leaves them unset, so the plot keeps the former ones.
        frame.LastValue = QString();
        frame.DeltaValue = QString();
        return frame;
    }
    const double W = input.Width;
    const double H = input.Height;
    // Written as a negated comparison so that NaN is rejected along with zero and negative sizes.
    if (!(W > 0) || !(H > 0)) {
        return frame;
    }
    const auto& points = series->Snapshots;
    const PlotWindow window = EquityCurveSeries::GetPlotWindow(*series);
    const double length = static_cast<double>(window.LengthTicks);

    // The 52 on the right holds the value labels, a gap of 4 plus a width of 48, and the 16 below
    // holds the times. A size of 352 by 132 gives plotW 300, base 116 and plotH 100, so the curve
    // runs from y 8 to 108. The lower bound of 1 keeps tiny items from giving zero or negative
    // extents.
    const double plotW = std::max(1.0, W - 52);
    const double base = std::max(1.0, H - 16);
    const double plotH = std::max(1.0, base - 16);
    const std::int64_t startTicks = window.Start.UtcTicks();
    const auto X = [&](Instant t) {
        // Ticks are subtracted as integers before the conversion to double, which would otherwise
        // round such large numbers.
        return static_cast<double>(t.UtcTicks() - startTicks) / length * plotW;
    };

    // One pass over the points: each equity as a double, its x, the value range, and where a
    // break ends a segment of the line and area.
    const std::vector<DisconnectSpan> breaks = EquityCurveSeries::BuildBreakList(*series, input.Range);
    DisconnectSweep sweep(breaks);
    std::vector<double> xs;
    std::vector<double> values;
    // Neighbouring entries bound one half-open segment, which is why the total count is appended
    // after the loop. Five points with a break after the second give 0, 2, 5, meaning [0, 2) and
    // [2, 5).
    std::vector<std::size_t> segmentStarts{0};
    xs.reserve(points.size());
    values.reserve(points.size());
    double low = points.front().Equity.ToDouble();
    double high = low;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double v = points[i].Equity.ToDouble();
        low = std::min(low, v);
        high = std::max(high, v);
        values.push_back(v);
        xs.push_back(X(points[i].BucketAt));
        if (i > 0 && sweep.Crosses(points[i - 1].BucketAt, points[i].BucketAt)) {
            segmentStarts.push_back(i);
        }
    }
    segmentStarts.push_back(points.size());
    double min = low;
    double max = high;
    double span = max - min;
    const bool flat = span <= 0;
    if (flat) {
        // Without padding the span would be zero and Y would divide by it. An equity of 5000 gives
        // a pad of 5, so the range is 4997.5 to 5002.5 and the line sits halfway up.
        const double pad = std::max(1.0, std::abs(max) * 0.001);
        min -= pad / 2;
        max += pad / 2;
        span = max - min;
    }

    // Screen y grows downward, hence the 1 minus: max lands at 8 and min at plotH + 8.
    const auto Y = [&](double v) { return (1 - (v - min) / span) * plotH + 8; };

    std::vector<ChartPrimitive>& items = frame.Scene.Items;
    const std::optional<QColor> muted = input.Theme ? input.Theme("NorvMutedBrush") : std::nullopt;
    // Scales the theme colour's own alpha, so an opaque brush gives 46 and a translucent one stays
    // proportionally fainter.
    const QColor bandColor = muted ? WithAlpha(*muted, qRound(muted->alpha() * 0.18)) : QColor::fromRgba(0x2E7A7A7AU);
    for (const DisconnectSpan& band : EquityCurveSeries::BuildShadedBands(*series, window)) {
        const double left = X(band.Start);
        // At least one unit wide, so a short disconnection in a long window can still be seen.
        items.emplace_back(ChartRect{QRectF(left, 0, std::max(1.0, X(band.End) - left), base), bandColor, 0});
    }

    const Decimal& firstEquity = points.front().Equity;
    const Decimal& lastEquity = points.back().Equity;
    const Decimal delta = lastEquity - firstEquity;
    // No change counts as up. A negative last equity counts as down even after a rise, for example
    // from -500 to -100.
    const bool up = !lastEquity.IsNegative() && !delta.IsNegative();
    const QColor lineColor = up ? Themed(input, "NorvAccentBrush", QColor::fromRgba(0xFF43D08AU))
                                : Themed(input, "NorvDangerBrush", QColor::fromRgba(0xFFF06F65U));
    const QColor areaTop = QColor::fromRgba(up ? 0x2E43D08AU : 0x2EF06F65U);

    const QColor gridColor = Themed(input, "NorvBorderBrush", QColor::fromRgba(0xFFD3D3D3U));
    const double fractions[3] = {0.25, 0.5, 0.75};
    for (double f : fractions) {
        const double y = f * plotH + 8;
        items.emplace_back(ChartLine{QPointF(0, y), QPointF(plotW, y), gridColor, 1, {2, 4}});
    }
    const QColor labelColor = muted.value_or(QColor::fromRgba(0xFF6B7C73U));
    // The fractions count from the top, so max - span * 0.25 is the value that Y places at 0.25 *
    // plotH + 8, exactly on its grid line.
    const std::array<QString, 3> valueLabels =
        AxisValueLabels({max - span * fractions[0], max - span * fractions[1], max - span * fractions[2]}, flat);
    for (std::size_t i = 0; i < valueLabels.size(); ++i) {
        if (valueLabels[i].isEmpty()) continue;
        const double f = fractions[i];
        items.emplace_back(ChartText{QPointF(plotW + 4, f * plotH + 8 - 7), 48, valueLabels[i], 9, 400,
                                     Qt::AlignRight, labelColor});
    }
    const Instant middle = window.Start + TimeSpan::FromTicks((window.End - window.Start).Ticks() / 2);
    const struct {
        Instant At;
        double Left;
        Qt::AlignmentFlag Align;
    } timeLabels[3] = {{window.Start, 0, Qt::AlignLeft},
                       {middle, plotW * 0.5 - 36, Qt::AlignHCenter},
                       {window.End, plotW - 72, Qt::AlignRight}};
    for (const auto& label : timeLabels) {
        // On a narrow plot the left edge would turn negative: plotW 50 puts the middle label at 25
        // - 36 = -11, which is raised to 0.
        items.emplace_back(ChartText{QPointF(std::max(0.0, label.Left), base + 1), 72,
                                     FormatAxisTime(label.At, input.Range, input.Culture, input.Zone), 9, 400,
                                     label.Align, labelColor});
    }

    // Line and area together; each segment's area closes at the height of the lowest value.
    ChartPath line;
    line.Stroke = lineColor;
    line.Width = 2;
    ChartPath area;
    area.Closed = true;
    area.Fill = ChartGradient{areaTop, WithAlpha(areaTop, 0)};
    // The line covers the area's top edge; smoothing the faint fill costs most of a frame.
    area.Antialiased = false;
    // Equals plotH + 8, the y of min, unless a very small height has been clamped.
    const double floorY = base - 8;
    for (std::size_t k = 0; k + 1 < segmentStarts.size(); ++k) {
        const SegmentPoints segment{xs, values, segmentStarts[k], segmentStarts[k + 1]};
        // A segment of one point draws neither line nor area.
        if (segment.End - segment.Begin < 2) {
            continue;
        }
        QPolygonF drawn;
        ReduceSegment(segment, Y, drawn);
        QPolygonF figure;
        figure.reserve(drawn.size() + 2);
        figure.append(drawn);
        // The right floor corner comes before the left one, so the outline runs back beneath the
        // curve and does not cross itself.
        figure.append(QPointF(xs[segment.End - 1], floorY));
        figure.append(QPointF(xs[segment.Begin], floorY));
        area.Figures.push_back(std::move(figure));
        // Moved only after the figure has copied the points, since `drawn` must not be read
        // afterwards.
        line.Figures.push_back(std::move(drawn));
    }
    // The area goes in before the line, or its fill would be painted over the stroke.
    items.emplace_back(std::move(area));
    items.emplace_back(std::move(line));

    const double lastX = xs.back();
    const double lastY = Y(values.back());
    // Drawn beneath the smaller dot of 5, this disc of 7 leaves a ring one unit wide that sets the
    // dot off from the line.
    items.emplace_back(ChartEllipse{QRectF(lastX - 3.5, lastY - 3.5, 7, 7),
                                    Themed(input, "NorvGlassPanelBgBrush", QColor(Qt::white))});
    items.emplace_back(ChartEllipse{QRectF(lastX - 2.5, lastY - 2.5, 5, 5), lineColor});

    // Only the plus has to be added, as a negative percentage brings its own minus.
    const QString sign = up ? QStringLiteral("+") : QString();
    QString pctText;
    try {
        // A start of zero has no meaningful ratio and shows 0 percent instead of dividing by zero.
        // From 1000 to 1025 the delta is 25, giving 2.5 and the text "(+2.50%)".
        const Decimal pct = firstEquity.IsZero() ? Decimal() : delta / firstEquity * Decimal(100);
        pctText = FormatMoney(pct, "F2");
    } catch (const std::exception&) {
        // Beyond the decimal range: the double quotient is close enough for a percentage.
        pctText = Q(FormatNumber(delta.ToDouble() / firstEquity.ToDouble() * 100, "F2"));
    }
    // The program's one money format: a loss reads "-$12.30" here as everywhere else.
    frame.LastValue = FigureFormat::Money(Figure::Known(lastEquity), FigureFormat::MoneySign::None, "N2");
    frame.DeltaValue = FigureFormat::Money(Figure::Known(delta), FigureFormat::MoneySign::Signed) + QStringLiteral(" (") +
                       sign + pctText + QStringLiteral("%)");
    frame.DeltaColor = lineColor;
    return frame;
}

} // namespace Norv::Vorerev::App::Controls
