#pragma once

#include "Norv/Vorerev/App/AppEnums.h"
#include "Norv/Vorerev/App/Controls/ChartScene.h"

#include <QString>

#include <vector>

namespace Norv::Vorerev::App::Controls {

struct SignalChartSceneInput {
    double EntryMin = 0.1;
    int EntrySide = static_cast<int>(BasisEntrySide::Both);  // a value outside the set draws both
    std::vector<double> PointsLong;
    std::vector<double> PointsShort;
    QString LabelLong = QStringLiteral("A↑B↓");
    QString LabelShort = QStringLiteral("B↑A↓");
    QString WaitingText = QStringLiteral("—");
    QString EntryLabelTemplate = QStringLiteral("entry · {0}");
    QString PointUnitLabel = QStringLiteral("points");
    double Width = 0;
    double Height = 0;
    ChartThemeLookup Theme;
    ChartTextMeasurer Measure;  // needed for the waiting text only
};

struct SignalChartFrame {
    ChartScene Scene;
    QString LastValue;  // the footer's latest value, "—" while waiting
    bool Drawn = false; // false when the plot had no size
};

// The entry-signal chart: the long and short basis series on a sample-index axis against
// the entry threshold.
class SignalChartScene {
public:
    static SignalChartFrame Build(const SignalChartSceneInput& input);

    // A round step near span / n: 1, 2, 5 or 10 times a power of ten.
    static double NiceStep(double span, int n);
    // The value at fraction p of the sorted values, the index rounded half to even.
    static double Pct(const std::vector<double>& sorted, double p);
    // "0.#" in the invariant culture, never "-0".
    static QString FormatOneDecimal(double value);
    // A grid value's label: one decimal, more when the step is finer than a tenth.
    static QString FormatAxisTick(double value, double step);
    static QString AppendPointUnit(const QString& text, const QString& unit);
    // The sample series the gallery shows in place of live data, from a seed.
    static void DesignSampleSeries(int seed, std::vector<double>& longSeries, std::vector<double>& shortSeries);
};

} // namespace Norv::Vorerev::App::Controls
