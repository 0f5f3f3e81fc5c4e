#include "Norv/Vorerev/App/Controls/EquityCurveScene.h"

#include "Norv/Base/NumberFormat.h"
#include "Norv/Vorerev/App/Controls/EquityCurveSeries.h"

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

struct PlotPoint {
    double X;
    double Y;
    double Value;
    double Column;  // floor(X)
};

// The points of one segment as drawn: all of them, or each pixel column's first, lowest,
// highest and last when the segment is denser than the limit.
void ReduceSegment(const std::vector<PlotPoint>& segment, QPolygonF& out) {
    out.clear();
    const double columns = segment.back().Column - segment.front().Column + 1;
    if (static_cast<double>(segment.size()) <= EquityCurveScene::MaxPointsPerColumn * columns) {
        out.reserve(static_cast<qsizetype>(segment.size()));
        for (const PlotPoint& point : segment) {
            out.append(QPointF(point.X, point.Y));
        }
        return;
    }
    out.reserve(static_cast<qsizetype>(std::min<double>(static_cast<double>(segment.size()), 4 * columns)));
    std::size_t begin = 0;
    while (begin < segment.size()) {
        const double column = segment[begin].Column;
        std::size_t end = begin + 1;
        std::size_t low = begin;
        std::size_t high = begin;
        while (end < segment.size() && segment[end].Column == column) {
            if (segment[end].Value < segment[low].Value) low = end;
            if (segment[end].Value > segment[high].Value) high = end;
            ++end;
        }
        std::size_t picks[4] = {begin, std::min(low, high), std::max(low, high), end - 1};
        std::size_t previous = segment.size();
        for (std::size_t pick : picks) {
            if (pick != previous) {
                out.append(QPointF(segment[pick].X, segment[pick].Y));
                previous = pick;
            }
        }
        begin = end;
    }
}

QString FormatMoney(const Decimal& value, const char* format) { return Q(FormatNumber(value, format)); }

} // namespace

QString EquityCurveScene::FormatAxisValue(const Decimal& value) {
    const Decimal a = Decimal::Abs(value);
    Decimal scaled = a;
    int decimals = 2;
    const char* format = "0.##";
    const char* suffix = "";
    if (a >= Decimal(1'000'000)) {
        scaled = a / Decimal(1'000'000);
        decimals = 1;
        format = "0.#";
        suffix = "M";
    } else if (a >= Decimal(1'000)) {
        scaled = a / Decimal(1'000);
        decimals = 1;
        format = "0.#";
        suffix = "k";
    } else if (a >= Decimal(100)) {
        decimals = 0;
        format = "0";
    }
    const Decimal shown = Decimal::Round(scaled, decimals, MidpointRounding::AwayFromZero);
    // A value that rounds to zero reads "$0", never "-$0".
    const QString sign = value.IsNegative() && !shown.IsZero() ? QStringLiteral("-$") : QStringLiteral("$");
    return sign + Q(FormatNumber(shown, format)) + QLatin1String(suffix);
}

QString EquityCurveScene::FormatAxisTime(Instant at, EquityCurveRange range, const Culture* culture,
                                         const QTimeZone& zone) {
    const Culture& used = culture != nullptr ? *culture : Culture::Invariant();
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(at.ToUnixMilliseconds(), QTimeZone::utc());
    const int offsetSeconds = zone.isValid() ? zone.offsetFromUtc(utc) : 0;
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
        frame.LastValue = QString();
        frame.DeltaValue = QString();
        return frame;
    }
    const double W = input.Width;
    const double H = input.Height;
    if (!(W > 0) || !(H > 0)) {
        return frame;
    }
    const auto& points = series->Snapshots;
    const PlotWindow window = EquityCurveSeries::GetPlotWindow(*series);
    const double length = static_cast<double>(window.LengthTicks);

    // Each equity becomes a double once; the scale and the path both read these.
    std::vector<double> values;
    values.reserve(points.size());
    for (const auto& point : points) {
        values.push_back(point.Equity.ToDouble());
    }
    double min = values.front();
    double max = min;
    for (const double v : values) {
        min = std::min(min, v);
        max = std::max(max, v);
    }
    double span = max - min;
    if (span <= 0) {
        const double pad = std::max(1.0, std::abs(max) * 0.001);
        min -= pad / 2;
        max += pad / 2;
        span = max - min;
    }

    const double plotW = std::max(1.0, W - 52);
    const double base = std::max(1.0, H - 16);
    const double plotH = std::max(1.0, base - 16);
    const std::int64_t startTicks = window.Start.UtcTicks();
    const auto X = [&](Instant t) {
        return static_cast<double>(t.UtcTicks() - startTicks) / length * plotW;
    };
    const auto Y = [&](double v) { return (1 - (v - min) / span) * plotH + 8; };

    std::vector<ChartPrimitive>& items = frame.Scene.Items;
    const std::optional<QColor> muted = input.Theme ? input.Theme("NorvMutedBrush") : std::nullopt;
    const QColor bandColor = muted ? WithAlpha(*muted, qRound(muted->alpha() * 0.18)) : QColor::fromRgba(0x2E7A7A7AU);
    for (const DisconnectSpan& band : EquityCurveSeries::BuildShadedBands(*series, window)) {
        const double left = X(band.Start);
        items.emplace_back(ChartRect{QRectF(left, 0, std::max(1.0, X(band.End) - left), base), bandColor, 0});
    }

    const Decimal& firstEquity = points.front().Equity;
    const Decimal& lastEquity = points.back().Equity;
    const Decimal delta = lastEquity - firstEquity;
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
    for (double f : fractions) {
        const Decimal v = Decimal::FromDouble(max - span * f);
        items.emplace_back(ChartText{QPointF(plotW + 4, f * plotH + 8 - 7), 48, FormatAxisValue(v), 9, 400,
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
        items.emplace_back(ChartText{QPointF(std::max(0.0, label.Left), base + 1), 72,
                                     FormatAxisTime(label.At, input.Range, input.Culture, input.Zone), 9, 400,
                                     label.Align, labelColor});
    }

    // Line and area in one pass: a break ends the segment, whose area closes at the height of
    // the lowest value.
    const std::vector<DisconnectSpan> breaks = EquityCurveSeries::BuildBreakList(*series, input.Range);
    DisconnectSweep sweep(breaks);
    ChartPath line;
    line.Stroke = lineColor;
    line.Width = 2;
    ChartPath area;
    area.Closed = true;
    area.Fill = ChartGradient{areaTop, WithAlpha(areaTop, 0)};
    // The line covers the area's top edge; smoothing the faint fill costs most of a frame.
    area.Antialiased = false;
    const double floorY = base - 8;
    std::vector<PlotPoint> segment;
    segment.reserve(std::min<std::size_t>(points.size(), 4096));
    const auto commit = [&] {
        // A segment of one point draws neither line nor area.
        if (segment.size() >= 2) {
            QPolygonF drawn;
            ReduceSegment(segment, drawn);
            QPolygonF figure;
            figure.reserve(drawn.size() + 2);
            figure.append(drawn);
            figure.append(QPointF(segment.back().X, floorY));
            figure.append(QPointF(segment.front().X, floorY));
            area.Figures.push_back(std::move(figure));
            line.Figures.push_back(std::move(drawn));
        }
        segment.clear();
    };
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double v = values[i];
        const double x = X(points[i].BucketAt);
        if (i > 0 && sweep.Crosses(points[i - 1].BucketAt, points[i].BucketAt)) {
            commit();
        }
        segment.push_back(PlotPoint{x, Y(v), v, std::floor(x)});
    }
    commit();
    items.emplace_back(std::move(area));
    items.emplace_back(std::move(line));

    const double lastX = X(points.back().BucketAt);
    const double lastY = Y(values.back());
    items.emplace_back(ChartEllipse{QRectF(lastX - 3.5, lastY - 3.5, 7, 7),
                                    Themed(input, "NorvGlassPanelBgBrush", QColor(Qt::white))});
    items.emplace_back(ChartEllipse{QRectF(lastX - 2.5, lastY - 2.5, 5, 5), lineColor});

    const QString sign = up ? QStringLiteral("+") : QString();
    QString pctText;
    try {
        const Decimal pct = firstEquity.IsZero() ? Decimal() : delta / firstEquity * Decimal(100);
        pctText = FormatMoney(pct, "F2");
    } catch (const std::exception&) {
        // Beyond the decimal range: the double quotient is close enough for a percentage.
        pctText = Q(FormatNumber(delta.ToDouble() / firstEquity.ToDouble() * 100, "F2"));
    }
    frame.LastValue = QStringLiteral("$") + FormatMoney(lastEquity, "N2");
    frame.DeltaValue = sign + QStringLiteral("$") + FormatMoney(delta, "F2") + QStringLiteral(" (") + sign + pctText +
                       QStringLiteral("%)");
    frame.DeltaColor = lineColor;
    return frame;
}

} // namespace Norv::Vorerev::App::Controls
