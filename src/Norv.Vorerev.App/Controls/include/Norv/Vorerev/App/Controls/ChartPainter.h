#pragma once

#include "Norv/Vorerev/App/Controls/ChartScene.h"

#include <QPainter>
#include <QString>

namespace Norv::Vorerev::App::Controls {

// Paints a chart scene in list order, texts in the given font family.
class ChartPainter {
public:
    static void Paint(QPainter& painter, const ChartScene& scene, const QString& family);
    // The natural size of a text in the family at a pixel size.
    static QSizeF Measure(const QString& family, const QString& text, double pixelSize);
};

} // namespace Norv::Vorerev::App::Controls
