#pragma once

#include "Norv/Base/Culture.h"
#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/App/Controls/ChartScene.h"
#include "Norv/Vorerev/App/Controls/EquityCurveRange.h"
#include "Norv/Vorerev/State/Repositories/EquityHistoryRecords.h"

#include <QTimeZone>

#include <array>

#include <optional>

namespace Norv::Vorerev::App::Controls {

struct EquityCurveSceneInput {
    const State::Repositories::EquityHistorySeries* Series = nullptr;  // the renderable series, or none
    EquityCurveRange Range = EquityCurveRange::Hour1;
    double Width = 0;
    double Height = 0;
    ChartThemeLookup Theme;                              // none: every colour takes its fallback
    const Norv::Base::Culture* Culture = nullptr;        // none: the invariant culture
    QTimeZone Zone = QTimeZone::systemTimeZone();        // the zone the time labels are read in
};

struct EquityCurveFrame {
    ChartScene Scene;
    // The header's texts; none keeps what they showed (a plot without a size).
    std::optional<QString> LastValue;
    std::optional<QString> DeltaValue;
    std::optional<QColor> DeltaColor;
};

// The equity curve's plot: bands, grid, value and time labels, area, line and last-point dot,
// built in one pass over the points. Segments denser than four points per pixel column are
// drawn through each column's first, lowest, highest and last point.
class EquityCurveScene {
public:
    static constexpr int MaxPointsPerColumn = 4;

    static EquityCurveFrame Build(const EquityCurveSceneInput& input);

    // "$1.2M", "$15.3k", "-$2.5k", "$999", "$12.35", "$0"; the sign follows the rounded value.
    // extraDecimals adds decimals to the scale's own, for labels that would otherwise repeat.
    static QString FormatAxisValue(const Norv::Base::Decimal& value, int extraDecimals = 0);
    // The value axis's labels, top to bottom, for the values at the three grid lines: as few
    // decimals as keep the texts apart; a flat series (all values equal) gets one label, the
    // middle one. No text ever repeats; an empty text marks a grid line without a label.
    static std::array<QString, 3> AxisValueLabels(const std::array<double, 3>& values, bool flat);
    static QString FormatAxisTime(Norv::Base::Instant at, EquityCurveRange range, const Norv::Base::Culture* culture,
                                  const QTimeZone& zone);
};

} // namespace Norv::Vorerev::App::Controls
