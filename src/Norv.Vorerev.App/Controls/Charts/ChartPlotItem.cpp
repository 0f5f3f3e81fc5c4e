/*
 * Provides a painted Qt Quick item that builds a scene on request and then replays it.
 * RequestRedraw marks the item pending and schedules a polish; updatePolish takes a new scene from
 * BuildScene, stores it in m_scene and calls update(), after which paint draws the stored scene.
 * Changes of theme, size and window all enter through RequestRedraw. NearlySame stands apart from
 * that path: it compares two scenes, so that a caller can skip a redraw that would not show.
 */
#include "Norv/Vorerev/App/Controls/ChartPlotItem.h"

#include "Norv/Vorerev/App/Controls/ChartPainter.h"
#include "Norv/Vorerev/App/Controls/ControlFonts.h"
#include "Norv/Vorerev/App/Controls/ThemeColors.h"

#include <QMetaMethod>
#include <QMetaProperty>

#include <cmath>

namespace Norv::Vorerev::App::Controls {

namespace {

bool Near(const QPointF& a, const QPointF& b, double tolerance) {
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

bool Near(const QRectF& a, const QRectF& b, double tolerance) {
    return Near(a.topLeft(), b.topLeft(), tolerance) && Near(a.bottomRight(), b.bottomRight(), tolerance);
}

// The tolerance covers position only. Fill and radius must match exactly, since a change of colour
// shows even where nothing has moved.
bool Near(const ChartRect& a, const ChartRect& b, double tolerance) {
    return Near(a.Rect, b.Rect, tolerance) && a.Fill == b.Fill && a.Radius == b.Radius;
}

bool Near(const ChartLine& a, const ChartLine& b, double tolerance) {
    return Near(a.From, b.From, tolerance) && Near(a.To, b.To, tolerance) && a.Color == b.Color &&
           a.Width == b.Width && a.Dash == b.Dash;
}

// Distance from p to the endless line through a and b: the cross product of the direction and the
// offset, divided by the direction's length. With a (0,0), b (4,0) and p (2,3) it is |4 * -3 - 0|
// / 4 = 3.
double DistanceToLine(const QPointF& p, const QPointF& a, const QPointF& b) {
    const QPointF d = b - a;
    const double length = std::hypot(d.x(), d.y());
    // Coinciding ends give no direction and would divide by zero, so the distance to that single
    // point is used.
    if (length == 0) {
        return std::hypot(p.x() - a.x(), p.y() - a.y());
    }
    return std::abs(d.x() * (a.y() - p.y()) - d.y() * (a.x() - p.x())) / length;
}

// The corners of a figure as drawn: a point that lies on the line between its neighbours
// (within `tolerance`) adds nothing, so a flat run of live points is one straight line
// however many of them there are.
QPolygonF Corners(const QPolygonF& figure, double tolerance) {
    if (figure.size() <= 2) {
        return figure;
    }
    QPolygonF kept;
    kept.append(figure.front());
    for (qsizetype i = 1; i + 1 < figure.size(); ++i) {
        // Measured from the last kept corner, not from the previous raw point. For (0,0), (1,0),
        // (2,0), (2,5) the second point lies on the line and is dropped, while the third is about
        // 1.86 away from the line (0,0)-(2,5) and stays at a smaller tolerance.
        if (DistanceToLine(figure[i], kept.back(), figure[i + 1]) > tolerance) {
            kept.append(figure[i]);
        }
    }
    kept.append(figure.back());
    return kept;
}

bool SameFill(const ChartPath& a, const ChartPath& b) {
    // Must come first: std::get below throws if b holds another alternative than a.
    if (a.Fill.index() != b.Fill.index()) {
        return false;
    }
    if (const auto* colour = std::get_if<QColor>(&a.Fill)) {
        return *colour == std::get<QColor>(b.Fill);
    }
    if (const auto* gradient = std::get_if<ChartGradient>(&a.Fill)) {
        const auto& other = std::get<ChartGradient>(b.Fill);
        return gradient->Top == other.Top && gradient->Bottom == other.Bottom;
    }
    return true;
}

bool Near(const ChartPath& a, const ChartPath& b, double tolerance) {
    if (a.Closed != b.Closed || a.Stroke != b.Stroke || a.Width != b.Width || a.Antialiased != b.Antialiased ||
        !SameFill(a, b) || a.Figures.size() != b.Figures.size()) {
        return false;
    }
    for (std::size_t f = 0; f < a.Figures.size(); ++f) {
        // Thinning uses half the tolerance that the corner comparison below allows. Figures left
        // with different corner counts are reported as different, which costs a redraw at worst.
        const QPolygonF pa = Corners(a.Figures[f], tolerance / 2);
        const QPolygonF pb = Corners(b.Figures[f], tolerance / 2);
        if (pa.size() != pb.size()) {
            return false;
        }
        for (qsizetype i = 0; i < pa.size(); ++i) {
            if (!Near(pa[i], pb[i], tolerance)) {
                return false;
            }
        }
    }
    return true;
}

bool Near(const ChartEllipse& a, const ChartEllipse& b, double tolerance) {
    return Near(a.Rect, b.Rect, tolerance) && a.Fill == b.Fill;
}

bool Near(const ChartText& a, const ChartText& b, double tolerance) {
    return Near(a.TopLeft, b.TopLeft, tolerance) && std::abs(a.Width - b.Width) <= tolerance && a.Text == b.Text &&
           a.PixelSize == b.PixelSize && a.Weight == b.Weight && a.Align == b.Align && a.Color == b.Color;
}

} // namespace

// Items are compared pairwise by position in the list, so the same primitives in another order
// count as different. Two empty scenes are the same.
bool ChartPlotItem::NearlySame(const ChartScene& a, const ChartScene& b, double tolerance) {
    if (a.Items.size() != b.Items.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.Items.size(); ++i) {
        const ChartPrimitive& pa = a.Items[i];
        const ChartPrimitive& pb = b.Items[i];
        if (pa.index() != pb.index()) {
            return false;
        }
        const bool near = std::visit(
            [&pb, tolerance](const auto& item) {
                // The index check above ensures that pb holds this same alternative, so std::get
                // cannot throw here.
                return Near(item, std::get<std::decay_t<decltype(item)>>(pb), tolerance);
            },
            pa);
        if (!near) {
            return false;
        }
    }
    return true;
}

ChartPlotItem::ChartPlotItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    // SetTheme relies on this connection: it emits themeChanged and does not request the redraw
    // itself.
    connect(this, &ChartPlotItem::themeChanged, this, &ChartPlotItem::RequestRedraw);
}

ChartPlotItem::~ChartPlotItem() {
    for (const QMetaObject::Connection& connection : m_themeConnections) {
        disconnect(connection);
    }
}

void ChartPlotItem::SetTheme(QObject* theme) {
    if (m_theme == theme) {
        return;
    }
    for (const QMetaObject::Connection& connection : m_themeConnections) {
        disconnect(connection);
    }
    m_themeConnections.clear();
    m_theme = theme;
    if (theme != nullptr) {
        // Any change of the theme (a light/dark switch announces every colour) redraws.
        const QMetaObject* meta = theme->metaObject();
        // Found by its signature text, so renaming the slot or changing its parameters compiles
        // but leaves an invalid method, and the theme connections below then fail at run time.
        const QMetaMethod redraw = staticMetaObject.method(staticMetaObject.indexOfSlot("OnThemeColours()"));
        QVector<int> seen;
        // Starting at propertyOffset skips properties inherited from base classes. Properties may
        // share one notify signal; `seen` connects each signal once, so one emission does not call
        // the slot several times.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaMethod notify = meta->property(i).notifySignal();
            if (notify.isValid() && !seen.contains(notify.methodIndex())) {
                seen.append(notify.methodIndex());
                m_themeConnections.append(connect(theme, notify, this, redraw));
            }
        }
    }
    emit themeChanged();
}

ChartThemeLookup ChartPlotItem::ThemeLookup() const {
    // The lookup holds a QPointer, so it may outlive the theme: it then passes null instead of a
    // dangling pointer.
    QPointer<QObject> theme = m_theme;
    return [theme](const char* key) -> std::optional<QColor> {
        // An invalid colour serves as the default, which lets a missing key be told apart from a
        // real colour and returned as nullopt for the caller's own fallback.
        const QColor color = ThemeColors::ColorOr(theme.data(), QString::fromLatin1(key), QColor());
        if (!color.isValid()) {
            return std::nullopt;
        }
        return color;
    };
}

ChartTextMeasurer ChartPlotItem::TextMeasurer() const {
    const QString family = ControlFonts::MonoFamily();
    // Measures with the same family that paint uses, so widths worked out during layout fit the
    // text as drawn.
    return [family](const QString& text, double pixelSize) { return ChartPainter::Measure(family, text, pixelSize); };
}

// Requests made before the next polish collapse into one rebuild, and the signal is emitted only
// when the pending state changes.
void ChartPlotItem::RequestRedraw() {
    polish();
    if (!m_redrawPending) {
        m_redrawPending = true;
        emit redrawPendingChanged();
    }
}

void ChartPlotItem::updatePolish() {
    m_scene = BuildScene();
    ++m_redrawCount;
    // Cleared before the signals go out, so a handler that requests another redraw sets the flag
    // again and is not lost.
    m_redrawPending = false;
    emit redrawPendingChanged();
    emit redrawCountChanged();
    update();
}

void ChartPlotItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // A mere move keeps the scene valid, because its coordinates are relative to the item.
    if (newGeometry.size() != oldGeometry.size()) {
        RequestRedraw();
    }
}

void ChartPlotItem::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickPaintedItem::itemChange(change, value);
    // The window is null when the item leaves a scene; there is nothing to draw for then.
    if (change == ItemSceneChange && value.window != nullptr) {
        RequestRedraw();
    }
}

// Qt may call this on the render thread, so it just replays m_scene. Building belongs in
// updatePolish, which runs on the GUI thread.
void ChartPlotItem::paint(QPainter* painter) {
    ChartPainter::Paint(*painter, m_scene, ControlFonts::MonoFamily());
}

} // namespace Norv::Vorerev::App::Controls
