/*
 * Turns two value series and an entry threshold into a list of drawing primitives, plus a text for
 * the latest value. Build first decides which series are visible, then derives the vertical scale
 * from percentiles, the last values, zero and the threshold. All later steps map through that one
 * scale. Items are appended from back to front: grid, threshold zone, curves, legend and axis
 * labels, so moving a block changes what covers what. Nothing is painted here, and colours and
 * text sizes come from callbacks that may be absent.
 */
#include "Norv/Vorerev/App/Controls/SignalChartScene.h"

#include "Norv/Base/NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace Norv::Vorerev::App::Controls {

namespace {

// Margins of the plot area. The space on the left holds the tick labels, which start at x = 2.
constexpr double Left = 30;
constexpr double Top = 12;

// The fallback serves both cases: no lookup was supplied, or the lookup does not know the key.
QColor Themed(const SignalChartSceneInput& input, const char* key, const QColor& fallback) {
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

QString FormatF2(double value) { return QString::fromStdString(Norv::Base::FormatNumber(value, "F2")); }

} // namespace

// Rounds span / n to 1, 2, 5 or 10 times a power of ten. For a span of 3.6 and n = 4, x is 0.9, m
// is 0.1 and r is 9, so the step is 1. The lower limit on span keeps log10 away from zero.
double SignalChartScene::NiceStep(double span, int n) {
    const double x = std::max(1e-6, span) / (n <= 0 ? 1 : n);
    const double m = std::pow(10.0, std::floor(std::log10(x)));
    const double r = x / m;
    if (r < 1.5) return m;
    if (r < 3) return m * 2;
    if (r < 7) return m * 5;
    return m * 10;
}

// Needs ascending input and returns an actual element without interpolation. With 120 values, p =
// 0.05 gives 5.95 and so index 6; p = 0.95 gives index 113. Empty input gives 0.
double SignalChartScene::Pct(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) {
        return 0;
    }
    const double last = static_cast<double>(sorted.size() - 1);
    // nearbyint rounds halves to even in the default rounding mode.
    const double k = std::clamp(std::nearbyint(last * p), 0.0, last);
    return sorted[static_cast<std::size_t>(k)];
}

QString SignalChartScene::FormatOneDecimal(double value) {
    std::string text = Norv::Base::FormatNumber(value, "0.#");
    if (text == "-0") {
        text = "0";
    }
    return QString::fromStdString(text);
}

QString SignalChartScene::FormatAxisTick(double value, double step) {
    // One decimal, or as many as the step needs to keep neighbouring ticks apart.
    int decimals = 1;
    if (step > 0 && step < 0.1) {
        // A step of 0.05 needs two decimals, since -log10 is about 1.3. The small subtraction
        // keeps an exact power such as 0.01 from being rounded up to three.
        decimals = std::min(6, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
    }
    std::string text = Norv::Base::FormatNumber(value, "0." + std::string(static_cast<std::size_t>(decimals), '#'));
    if (text == "-0") {
        text = "0";
    }
    return QString::fromStdString(text);
}

QString SignalChartScene::AppendPointUnit(const QString& text, const QString& unit) {
    const QString used = unit.isEmpty() ? QStringLiteral("points") : unit;
    // This unit follows the number directly; other units are separated by a space.
    if (used == QStringLiteral("点")) {
        return text + used;
    }
    return text + QLatin1Char(' ') + used;
}

void SignalChartScene::DesignSampleSeries(int seed, std::vector<double>& longSeries, std::vector<double>& shortSeries) {
    // Widened before taking the absolute value, because the smallest int has no positive
    // counterpart of its own type.
    std::int64_t s = std::llabs(static_cast<long long>(seed)) + 7;
    if (s == 0) {
        s = 7;
    }
    const auto rnd = [&s] {
        // The state stays within 0 to 233279, so rnd returns values from 0 up to but not including
        // 1, and equal seeds repeat the same series.
        s = (s * 9301 + 49297) % 233280;
        return static_cast<double>(s) / 233280.0;
    };
    longSeries.assign(120, 0);
    shortSeries.assign(120, 0);
    double b = 0.4;
    for (std::size_t i = 0; i < 120; ++i) {
        // The factor 0.92 pulls the walk back toward zero after a jump. Seed 0 starts with s = 7,
        // draws about 0.490 and gives a first long value of about 0.365 and a short value of about
        // -0.415.
        b = (b + (rnd() - 0.5) * 0.3) * 0.92;
        if (rnd() > 0.94) {
            b += 1.5;
        }
        longSeries[i] = b;
        shortSeries[i] = -b - 0.05;
    }
}

SignalChartFrame SignalChartScene::Build(const SignalChartSceneInput& input) {
    SignalChartFrame frame;
    const double W = input.Width;
    const double H = input.Height;
    // Written as negated comparisons so that NaN is refused as well. Drawn is not set on this
    // path, which tells BuildScene to leave its last-value text alone.
    if (!(W > 0) || !(H > 0)) {
        return frame;
    }
    frame.Drawn = true;
    std::vector<ChartPrimitive>& items = frame.Scene.Items;
    const std::vector<double>& longValues = input.PointsLong;
    const std::vector<double>& shortValues = input.PointsShort;
    // A visible series is known to be non-empty; the calls to back() below depend on it.
    const bool showLong = input.EntrySide != static_cast<int>(BasisEntrySide::ShortOnly) && !longValues.empty();
    const bool showShort = input.EntrySide != static_cast<int>(BasisEntrySide::LongOnly) && !shortValues.empty();
    const QColor muted = Themed(input, "NorvMutedBrush", QColor::fromRgba(0xFF808080U));

    if (!showLong && !showShort) {
        const QString text = input.WaitingText.isEmpty() ? QStringLiteral("—") : input.WaitingText;
        // Without a measurer the default QSizeF is -1 by -1, so the text simply starts near the
        // centre.
        const QSizeF size = input.Measure ? input.Measure(text, 11) : QSizeF();
        items.emplace_back(ChartText{QPointF(std::max(0.0, (W - size.width()) / 2), std::max(0.0, (H - size.height()) / 2)),
                                     0, text, 11, 400, Qt::AlignLeft, muted});
        frame.LastValue = QStringLiteral("—");
        return frame;
    }

    // Kept at 1 or more so that a very small item still has a positive plot area.
    const double plotW = std::max(1.0, W - Left - 10);
    const double plotH = std::max(1.0, H - Top - 18);

    std::vector<double> values;
    values.reserve((showLong ? longValues.size() : 0) + (showShort ? shortValues.size() : 0));
    if (showLong) values.insert(values.end(), longValues.begin(), longValues.end());
    if (showShort) values.insert(values.end(), shortValues.begin(), shortValues.end());
    std::sort(values.begin(), values.end());
    // The percentiles keep rare spikes from flattening the rest of the curve. The last values are
    // then included so that the end dots stay on the scale; earlier outliers may map outside the
    // plot.
    double lo = Pct(values, 0.05);
    double hi = Pct(values, 0.95);
    if (showLong) {
        hi = std::max(hi, longValues.back());
        lo = std::min(lo, longValues.back());
    }
    if (showShort) {
        hi = std::max(hi, shortValues.back());
        lo = std::min(lo, shortValues.back());
    }
    const double L = std::abs(input.EntryMin);
    // A threshold far above the data is left out of the scale. With hi = 1 and lo = 0.5 the limit
    // is 4, so L = 6 is off the chart while L = 5 still stretches it.
    const bool offChart = L - hi > 4 * std::max(1.0, hi - lo);
    const double top = offChart ? std::max(hi, 0.0) : std::max(L, hi);
    const double bottom = std::min(0.0, lo);
    // The minimum padding keeps yMax above yMin for flat data, so Y never divides by zero.
    const double pad = std::max(0.2, (top - bottom) * 0.1);
    const double yMin = bottom - pad;
    const double yMax = top + pad;

    const auto X = [&](std::size_t i, std::size_t n) {
        // A single value sits at the left edge, which avoids dividing by n - 1 = 0.
        return n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) * plotW + Left : Left;
    };
    // Screen y grows downward: yMax maps to Top and yMin to Top + plotH.
    const auto Y = [&](double v) { return (1 - (v - yMin) / (yMax - yMin)) * plotH + Top; };

    const QColor longColor = Themed(input, "NorvAccentBrush", QColor::fromRgba(0xFF008000U));
    const QColor shortColor = Themed(input, "NorvBlueBrush", QColor::fromRgba(0xFF3A6DD6U));
    const QColor border = Themed(input, "NorvBorderBrush", QColor::fromRgba(0xFFD3D3D3U));
    const QColor grid = WithAlpha(border, 0x47);
    const QColor zone = WithAlpha(longColor, 0x11);

    // Horizontal grid with its value labels; values are taken as multiples of the step so
    // they do not drift.
    const double step = NiceStep(yMax - yMin, 4);
    // The index of the first multiple not below yMin. For a scale from -0.3 to 3.3 the step is 1
    // and the ticks are 0, 1, 2 and 3.
    const double first = std::ceil(yMin / step);
    QString lastTick;
    for (int k = 0;; ++k) {
        const double v = (first + k) * step;
        if (v > yMax + step * 1e-6) {
            break;
        }
        const double y = Y(v);
        if (y < Top - 0.5 || y > Top + plotH + 0.5) {
            continue;
        }
        // Compared with a tolerance relative to the step, so rounding noise cannot cost the zero
        // line its solid stroke or its plain label.
        const bool zero = std::abs(v) < step * 1e-6;
        if (zero) {
            items.emplace_back(ChartLine{QPointF(Left, y), QPointF(Left + plotW, y), border, 1, {}});
        } else {
            items.emplace_back(ChartLine{QPointF(Left, y), QPointF(Left + plotW, y), grid, 0.5, {2, 4}});
        }
        const QString tick = FormatAxisTick(zero ? 0.0 : v, step);
        // Never the same text twice down the axis.
        if (tick != lastTick) {
            items.emplace_back(ChartText{QPointF(2, y - 7), 0, tick, 9, 400, Qt::AlignLeft, muted});
            lastTick = tick;
        }
    }
    for (int i = 1; i <= 3; ++i) {
        const double x = i * 0.25 * plotW + Left;
        items.emplace_back(ChartLine{QPointF(x, Top), QPointF(x, Top + plotH), grid, 0.5, {2, 4}});
    }

    const QString valueText = AppendPointUnit(QStringLiteral("≥") + FormatOneDecimal(L), input.PointUnitLabel);
    QString entryText = input.EntryLabelTemplate.isEmpty() ? QStringLiteral("entry · {0}") : input.EntryLabelTemplate;
    entryText.replace(QStringLiteral("{0}"), valueText);
    // The scale does not reach the threshold here, so a thin strip at the top and an arrow stand
    // in for its line.
    if (offChart) {
        items.emplace_back(ChartRect{QRectF(Left, Top, plotW, 3), zone, 0});
        items.emplace_back(ChartText{QPointF(std::max(227.0, Left + plotW - 190), 14), 0, QStringLiteral("↑ ") + entryText,
                                     10, 400, Qt::AlignLeft, longColor});
    } else {
        const double e = Y(L);
        if (e > Top) {
            items.emplace_back(ChartRect{QRectF(Left, Top, plotW, e - Top), zone, 0});
        }
        items.emplace_back(ChartLine{QPointF(Left, e), QPointF(Left + plotW, e), longColor, 1, {3, 3}});
        // The legend box ends at x = 223, so 227 keeps the label clear of it. Close to the top the
        // label goes below the line: e = 20 puts it at 22, while e = 40 puts it at 26.
        items.emplace_back(ChartText{QPointF(std::max(227.0, Left + plotW - 180), e < 28 ? e + 2 : e - 14), 0, entryText,
                                     10, 400, Qt::AlignLeft, longColor});
    }

    // Requires a non-empty series, since n - 1 would wrap around. Each series is spread over the
    // full width by its own length, so both end at the right edge.
    const auto drawLine = [&](const std::vector<double>& series, const QColor& color) {
        const std::size_t n = series.size();
        QPolygonF figure;
        figure.reserve(static_cast<qsizetype>(n));
        for (std::size_t i = 0; i < n; ++i) {
            figure.append(QPointF(X(i, n), Y(series[i])));
        }
        ChartPath path;
        path.Figures.push_back(std::move(figure));
        path.Stroke = color;
        path.Width = 1.4;
        items.emplace_back(std::move(path));
        items.emplace_back(ChartEllipse{QRectF(X(n - 1, n) - 3, Y(series.back()) - 3, 6, 6), color});
    };
    if (showLong) drawLine(longValues, longColor);
    if (showShort) drawLine(shortValues, shortColor);

    const int rows = (showLong ? 1 : 0) + (showShort ? 1 : 0);
    // The panel colour falls back to the application background and then to white.
    const std::optional<QColor> panel = input.Theme ? input.Theme("NorvPanelBgBrush") : std::nullopt;
    const QColor panelColor = panel ? *panel : Themed(input, "NorvAppBgBrush", QColor(Qt::white));
    items.emplace_back(ChartRect{QRectF(31, 13, 192, 15.0 * rows + 6), WithAlpha(panelColor, 0xB7), 4});
    double rowY = 16;
    const auto legendRow = [&](const QString& label, const std::vector<double>& series, const QColor& color) {
        const double last = series.back();
        // Distance left to the threshold. With L = 2, a last value of 1.4 shows ↑0.6, and 2 or
        // more shows the check mark.
        const double toGo = L - last;
        const QString mark = toGo <= 0 ? QStringLiteral("  ✓") : QStringLiteral("  ↑") + FormatOneDecimal(toGo);
        items.emplace_back(ChartEllipse{QRectF(36, rowY + 3, 7, 7), color});
        items.emplace_back(ChartText{QPointF(47, rowY), 0, label + QStringLiteral("  ") + FormatOneDecimal(last) + mark, 10,
                                     400, Qt::AlignLeft, muted});
        // Moves to the next row, so the order of the calls sets the order of the legend.
        rowY += 15;
    };
    if (showLong) legendRow(input.LabelLong, longValues, longColor);
    if (showShort) legendRow(input.LabelShort, shortValues, shortColor);

    // The left label counts the points of the longest visible series; a shorter one is stretched
    // across the same width.
    const std::size_t longest = std::max(showLong ? longValues.size() : 0, showShort ? shortValues.size() : 0);
    items.emplace_back(ChartText{QPointF(Left, Top + plotH + 4), 0, QStringLiteral("−") + QString::number(longest), 9, 400,
                                 Qt::AlignLeft, muted});
    items.emplace_back(ChartText{QPointF(Left + plotW - 8, Top + plotH + 4), 0, QStringLiteral("0"), 9, 400, Qt::AlignLeft,
                                 muted});

    // The larger last value is reported, and a tie goes to the long side. When this is false the
    // short series is certainly visible, because the case with neither has already returned.
    const bool reportLong = showLong && (!showShort || shortValues.back() <= longValues.back());
    const QString& label = reportLong ? input.LabelLong : input.LabelShort;
    const double last = reportLong ? longValues.back() : shortValues.back();
    frame.LastValue = label + QStringLiteral("  ") + AppendPointUnit(FormatF2(last), input.PointUnitLabel);
    return frame;
}

} // namespace Norv::Vorerev::App::Controls
