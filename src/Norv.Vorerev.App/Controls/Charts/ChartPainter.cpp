#include "Norv/Vorerev/App/Controls/ChartPainter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace Norv::Vorerev::App::Controls {

namespace {

QFont TextFont(const QString& family, double pixelSize, int weight) {
    QFont font(family);
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

QPen StrokePen(const QColor& color, double width, const QVector<qreal>& dash, Qt::PenCapStyle cap) {
    QPen pen(color, width);
    pen.setCapStyle(cap);
    if (!dash.isEmpty()) {
        pen.setDashPattern(dash);
    }
    return pen;
}

// Segments per polyline call. The rasterizer's cost grows faster than the outline of one long
// stroke; runs of this many segments meet at shared points, whose round caps close the join.
constexpr qsizetype StrokeRun = 32;

QPen PathPen(const QColor& color, double width, bool dense) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    if (dense) {
        pen.setJoinStyle(Qt::MiterJoin);
        pen.setMiterLimit(1);
    } else {
        pen.setJoinStyle(Qt::RoundJoin);
    }
    return pen;
}

// More segments than pixel columns: neighbouring strokes overlap, so a miter cut at the half
// width covers the pixels of the round join, at a fraction of the stroker's cost for the arcs.
bool IsDense(const QPolygonF& figure) {
    const double columns = std::abs(figure.back().x() - figure.front().x());
    return static_cast<double>(figure.size() - 1) > columns;
}

void StrokeFigure(QPainter& painter, const QPolygonF& figure) {
    const qsizetype n = figure.size();
    for (qsizetype begin = 0; begin + 1 < n; begin += StrokeRun) {
        painter.drawPolyline(figure.constData() + begin, static_cast<int>(std::min(StrokeRun + 1, n - begin)));
    }
}

// Qt's raster engine hands a fill of 96 spans or more to its thread pool. A disconnection band
// is tall and narrow, up to three spans a row, so waking the pool costs more than filling it.
// Slices of whole device rows stay below that and cover exactly the pixels of the whole one.
constexpr double SliceRows = 31;

void FillRectInSlices(QPainter& painter, const QRectF& rect, const QColor& fill) {
    const QTransform& device = painter.deviceTransform();
    const double scale = device.m22();
    if (device.type() > QTransform::TxScale || !(scale > 0) || rect.height() * scale <= SliceRows) {
        painter.fillRect(rect, fill);
        return;
    }
    // Row boundaries in device pixels, back in the painter's units.
    const double offset = device.dy();
    double top = rect.top();
    while ((rect.bottom() - top) * scale > SliceRows) {
        const double bottom = (std::floor(top * scale + offset) + SliceRows - offset) / scale;
        painter.fillRect(QRectF(rect.left(), top, rect.width(), bottom - top), fill);
        top = bottom;
    }
    painter.fillRect(QRectF(rect.left(), top, rect.width(), rect.bottom() - top), fill);
}

} // namespace

QSizeF ChartPainter::Measure(const QString& family, const QString& text, double pixelSize) {
    const QFontMetricsF metrics(TextFont(family, pixelSize, 400));
    return QSizeF(metrics.horizontalAdvance(text), metrics.height());
}

void ChartPainter::Paint(QPainter& painter, const ChartScene& scene, const QString& family) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const ChartPrimitive& item : scene.Items) {
        std::visit(
            [&](const auto& p) {
                using T = std::decay_t<decltype(p)>;
                if constexpr (std::is_same_v<T, ChartRect>) {
                    if (p.Radius > 0) {
                        painter.setPen(Qt::NoPen);
                        painter.setBrush(p.Fill);
                        painter.drawRoundedRect(p.Rect, p.Radius, p.Radius);
                    } else {
                        FillRectInSlices(painter, p.Rect, p.Fill);
                    }
                } else if constexpr (std::is_same_v<T, ChartLine>) {
                    painter.setPen(StrokePen(p.Color, p.Width, p.Dash, Qt::FlatCap));
                    painter.drawLine(p.From, p.To);
                } else if constexpr (std::is_same_v<T, ChartPath>) {
                    if (p.Closed) {
                        QPainterPath path;
                        for (const QPolygonF& figure : p.Figures) {
                            if (!figure.isEmpty()) {
                                path.addPolygon(figure);
                                path.closeSubpath();
                            }
                        }
                        painter.setPen(Qt::NoPen);
                        if (const auto* color = std::get_if<QColor>(&p.Fill)) {
                            painter.setBrush(*color);
                        } else if (const auto* gradient = std::get_if<ChartGradient>(&p.Fill)) {
                            QLinearGradient fill(0, 0, 0, 1);
                            fill.setCoordinateMode(QGradient::ObjectBoundingMode);
                            fill.setColorAt(0, gradient->Top);
                            fill.setColorAt(1, gradient->Bottom);
                            painter.setBrush(fill);
                        } else {
                            painter.setBrush(Qt::NoBrush);
                        }
                        painter.setRenderHint(QPainter::Antialiasing, p.Antialiased);
                        painter.drawPath(path);
                        painter.setRenderHint(QPainter::Antialiasing, true);
                    }
                    if (p.Stroke) {
                        const QPen round = PathPen(*p.Stroke, p.Width, false);
                        const QPen mitred = PathPen(*p.Stroke, p.Width, true);
                        painter.setBrush(Qt::NoBrush);
                        for (const QPolygonF& figure : p.Figures) {
                            if (figure.size() >= 2) {
                                painter.setPen(IsDense(figure) ? mitred : round);
                                StrokeFigure(painter, figure);
                            }
                        }
                    }
                } else if constexpr (std::is_same_v<T, ChartEllipse>) {
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(p.Fill);
                    painter.drawEllipse(p.Rect);
                } else if constexpr (std::is_same_v<T, ChartText>) {
                    painter.setFont(TextFont(family, p.PixelSize, p.Weight));
                    painter.setPen(p.Color);
                    const QFontMetricsF metrics(painter.font());
                    const double width = p.Width > 0 ? p.Width : metrics.horizontalAdvance(p.Text) + 1;
                    painter.drawText(QRectF(p.TopLeft, QSizeF(width, metrics.height())),
                                     static_cast<int>(p.Align) | Qt::AlignTop | Qt::TextSingleLine, p.Text);
                }
            },
            item);
    }
}

} // namespace Norv::Vorerev::App::Controls
