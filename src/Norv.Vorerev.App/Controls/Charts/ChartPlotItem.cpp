#include "Norv/Vorerev/App/Controls/ChartPlotItem.h"

#include "Norv/Vorerev/App/Controls/ChartPainter.h"
#include "Norv/Vorerev/App/Controls/ControlFonts.h"
#include "Norv/Vorerev/App/Controls/ThemeColors.h"

#include <QMetaMethod>
#include <QMetaProperty>

namespace Norv::Vorerev::App::Controls {

ChartPlotItem::ChartPlotItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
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
        const QMetaMethod redraw = staticMetaObject.method(staticMetaObject.indexOfSlot("OnThemeColours()"));
        QVector<int> seen;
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
    QPointer<QObject> theme = m_theme;
    return [theme](const char* key) -> std::optional<QColor> {
        const QColor color = ThemeColors::ColorOr(theme.data(), QString::fromLatin1(key), QColor());
        if (!color.isValid()) {
            return std::nullopt;
        }
        return color;
    };
}

ChartTextMeasurer ChartPlotItem::TextMeasurer() const {
    const QString family = ControlFonts::MonoFamily();
    return [family](const QString& text, double pixelSize) { return ChartPainter::Measure(family, text, pixelSize); };
}

void ChartPlotItem::RequestRedraw() { polish(); }

void ChartPlotItem::updatePolish() {
    m_scene = BuildScene();
    ++m_redrawCount;
    emit redrawCountChanged();
    update();
}

void ChartPlotItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        RequestRedraw();
    }
}

void ChartPlotItem::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemSceneChange && value.window != nullptr) {
        RequestRedraw();
    }
}

void ChartPlotItem::paint(QPainter* painter) {
    ChartPainter::Paint(*painter, m_scene, ControlFonts::MonoFamily());
}

} // namespace Norv::Vorerev::App::Controls
