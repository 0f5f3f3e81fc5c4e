#pragma once

#include <QColor>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace Norv::Vorerev::App::Controls {

// What a chart draws in one frame: primitives in canvas coordinates, painted in list order
// (later ones on top). Chart drawing is the one place where figures become doubles.
struct ChartRect {
    QRectF Rect;
    QColor Fill;
    double Radius = 0;
};

struct ChartLine {
    QPointF From;
    QPointF To;
    QColor Color;
    double Width = 1;
    QVector<qreal> Dash;  // on, off, ... in units of the width; empty is solid
};

// A vertical gradient over the bounding box of the whole path, top to bottom.
struct ChartGradient {
    QColor Top;
    QColor Bottom;
};

struct ChartPath {
    std::vector<QPolygonF> Figures;
    bool Closed = false;                     // closed figures are filled
    std::optional<QColor> Stroke;            // round caps; round joins (half-width mitres where denser than the pixels)
    double Width = 1;
    std::variant<std::monostate, QColor, ChartGradient> Fill;
    bool Antialiased = true;                 // fill only: off where a stroke covers the edge
};

struct ChartEllipse {
    QRectF Rect;
    QColor Fill;
};

// Text in the monospace family; Width 0 means its natural width, otherwise the text is
// aligned inside [Left, Left + Width].
struct ChartText {
    QPointF TopLeft;
    double Width = 0;
    QString Text;
    double PixelSize = 9;
    int Weight = 400;
    Qt::AlignmentFlag Align = Qt::AlignLeft;
    QColor Color;
};

using ChartPrimitive = std::variant<ChartRect, ChartLine, ChartPath, ChartEllipse, ChartText>;

struct ChartScene {
    std::vector<ChartPrimitive> Items;
};

// The natural size of a text at a pixel size in the monospace family; injected so layouts
// that centre a text are the same in tests on every machine.
using ChartTextMeasurer = std::function<QSizeF(const QString& text, double pixelSize)>;

// A theme colour when the theme has the key as a solid colour; nothing otherwise.
using ChartThemeLookup = std::function<std::optional<QColor>(const char* key)>;

} // namespace Norv::Vorerev::App::Controls
