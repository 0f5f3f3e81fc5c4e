#pragma once

#include "Norv/Vorerev/App/Controls/ChartScene.h"

#include <QMetaObject>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QVector>

namespace Norv::Vorerev::App::Controls {

// The painted plot of a chart. Every redraw, whether a data change asked for it or the size or
// theme changed, goes through polish(): the scene is built once on the UI thread before the
// next frame, however many requests came before it, and paint() only replays it.
class ChartPlotItem : public QQuickPaintedItem {
    Q_OBJECT
    // The Theme singleton; colours are read from it afresh at every redraw.
    Q_PROPERTY(QObject* theme READ Theme WRITE SetTheme NOTIFY themeChanged)
    // Scenes built so far: one per frame that needed a redraw.
    Q_PROPERTY(int redrawCount READ RedrawCount NOTIFY redrawCountChanged)
    // A redraw is asked for and its scene not yet built.
    Q_PROPERTY(bool redrawPending READ RedrawPending NOTIFY redrawPendingChanged)
public:
    explicit ChartPlotItem(QQuickItem* parent = nullptr);
    ~ChartPlotItem() override;

    QObject* Theme() const { return m_theme; }
    void SetTheme(QObject* theme);
    int RedrawCount() const { return m_redrawCount; }
    bool RedrawPending() const { return m_redrawPending; }
    const ChartScene& Scene() const { return m_scene; }

    // True when b draws what a draws, each point at most `tolerance` pixels away: the same
    // primitives in the same order with the same colours, widths and texts.
    static bool NearlySame(const ChartScene& a, const ChartScene& b, double tolerance);

    void paint(QPainter* painter) override;

    // Theme colours by key: a solid colour of the theme, or none.
    ChartThemeLookup ThemeLookup() const;
    ChartTextMeasurer TextMeasurer() const;

signals:
    void themeChanged();
    void redrawCountChanged();
    void redrawPendingChanged();

protected:
    void RequestRedraw();
    virtual ChartScene BuildScene() = 0;

    void updatePolish() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private slots:
    void OnThemeColours() { RequestRedraw(); }

private:
    QPointer<QObject> m_theme;
    QVector<QMetaObject::Connection> m_themeConnections;
    ChartScene m_scene;
    int m_redrawCount = 0;
    bool m_redrawPending = false;
};

} // namespace Norv::Vorerev::App::Controls
