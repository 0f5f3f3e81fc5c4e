/*
 * Checks when ChartPlotItem::NearlySame takes two scenes for the same drawing. Curve builds a
 * scene of one path and one text, Flat supplies an evenly spaced horizontal line for it, and each
 * table row changes one thing against a common scene.
 */
#include "Norv/Vorerev/App/Controls/ChartPlotItem.h"

#include <gtest/gtest.h>

namespace Norv::Vorerev::App::Controls {
namespace {

ChartScene Curve(QPolygonF line, QColor colour = QColor(Qt::green), QString label = QStringLiteral("$100.00")) {
    ChartPath path;
    path.Stroke = colour;
    path.Width = 2;
    path.Figures.push_back(std::move(line));
    ChartText text;
    text.TopLeft = QPointF(4, 4);
    text.Text = std::move(label);
    ChartScene scene;
    scene.Items.emplace_back(std::move(path));
    scene.Items.emplace_back(std::move(text));
    return scene;
}

// Needs at least two points, since the spacing divides by points - 1. From 10 to 500, 50 points
// lie 10 apart and 51 points lie 9.8 apart.
QPolygonF Flat(double from, double to, int points, double y = 50) {
    QPolygonF line;
    for (int i = 0; i < points; ++i) {
        line.append(QPointF(from + (to - from) * i / (points - 1), y));
    }
    return line;
}

// What counts as the same drawing: points within the tolerance, extra points on a straight
// run, and nothing else (a bend, a colour, a text, another primitive).
TEST(ChartSceneLikenessTests, OnlyChangesThatShowCount) {
    const ChartScene drawn = Curve(Flat(10, 500, 50));
    struct Case {
        const char* Name;
        ChartScene Next;
        bool Same;
    };
    QPolygonF bent = Flat(10, 500, 50);
    bent[25].setY(49);
    QPolygonF nudged = Flat(10, 500, 50);
    nudged[25].setY(49.9);
    ChartScene extra = Curve(Flat(10, 500, 50));
    ChartRect band;
    band.Rect = QRectF(0, 0, 10, 10);
    // Inserted in front, so the path and the text also move up one place in the item list.
    extra.Items.insert(extra.Items.begin(), band);
    const Case cases[] = {
        {"identical", Curve(Flat(10, 500, 50)), true},
        {"slid under half a pixel", Curve(Flat(9.6, 499.6, 50)), true},
        {"slid past half a pixel", Curve(Flat(9.4, 499.4, 50)), false},
        {"more points on the same straight line", Curve(Flat(10, 500, 51)), true},
        {"the line grows", Curve(Flat(10, 502, 51)), false},
        {"a bend of a pixel", Curve(bent), false},
        {"a bend of a tenth of a pixel", Curve(nudged), true},
        {"another colour", Curve(Flat(10, 500, 50), QColor(Qt::red)), false},
        {"another text", Curve(Flat(10, 500, 50), QColor(Qt::green), QStringLiteral("$100.01")), false},
        {"another primitive", extra, false},
        {"empty", ChartScene{}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChartPlotItem::NearlySame(drawn, c.Next, 0.5), c.Same) << c.Name;
        // The answer must not depend on which scene comes first: with 50 points against 51, either
        // side may hold the extra one.
        EXPECT_EQ(ChartPlotItem::NearlySame(c.Next, drawn, 0.5), c.Same) << c.Name << " (reversed)";
    }
}

} // namespace
} // namespace Norv::Vorerev::App::Controls
