/*
 * Paints small chart scenes into in-memory images and judges the result by reading pixels back.
 * Painted runs ChartPainter on a transparent image, so alpha alone tells how much of a pixel was
 * covered, and LineScene wraps one figure as a two-pixel black line. The band test compares
 * against a plain QPainter fill instead, on white.
 */
#include "Norv/Vorerev/App/Controls/ChartPainter.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace Norv::Vorerev::App::Controls {
namespace {

QImage Painted(const ChartScene& scene) {
    QImage image(420, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    ChartPainter::Paint(painter, scene, QStringLiteral("monospace"));
    // Ends painting explicitly so that the painter has let go of the image before it is returned.
    painter.end();
    return image;
}

ChartScene LineScene(QPolygonF figure) {
    ChartPath line;
    line.Stroke = QColor(Qt::black);
    line.Width = 2;
    line.Figures.push_back(std::move(figure));
    ChartScene scene;
    scene.Items.emplace_back(std::move(line));
    return scene;
}

// A long line is stroked in runs; no column between its ends may be left out, sparse (round
// joins) or denser than the pixels (mitred).
TEST(ChartPainterTests, LongLinesAreStrokedWithoutGapsBetweenRuns) {
    struct Case {
        const char* Name;
        int Points;
        double Step;
    };
    // The longest case runs from x = 5 to 5 + 1599 * 0.25 = 404.75, which stays inside the
    // 420-pixel image.
    const Case cases[] = {{"sparse", 100, 4.0}, {"dense", 1600, 0.25}, {"one run and one point", 34, 3.0}};
    for (const Case& c : cases) {
        QPolygonF figure;
        for (int i = 0; i < c.Points; ++i) {
            // With a width of 2 the stroke spans y 19.5 to 21.5, so pixel row 20 is covered in
            // full and a gap shows as lost alpha.
            figure.append(QPointF(5 + i * c.Step, 20.5));
        }
        const QImage image = Painted(LineScene(figure));
        const int last = static_cast<int>(figure.back().x());
        for (int x = 6; x < last; ++x) {
            ASSERT_GE(qAlpha(image.pixel(x, 20)), 250) << c.Name << " at x " << x;
        }
        // A cap on this line adds one pixel at most, so three pixels past the end must be blank.
        EXPECT_EQ(qAlpha(image.pixel(last + 3, 20)), 0) << c.Name;
    }
}

// A dense zigzag covers each column's whole range, tips included.
TEST(ChartPainterTests, DenseZigzagCoversItsColumns) {
    QPolygonF figure;
    // Each column goes from 12 down to 40 and back within 0.6 of a pixel, so neighbouring strokes
    // overlap.
    for (int column = 10; column < 110; ++column) {
        figure.append(QPointF(column, 12));
        figure.append(QPointF(column + 0.3, 40));
        figure.append(QPointF(column + 0.6, 12));
    }
    const QImage image = Painted(LineScene(figure));
    for (int x = 12; x < 108; ++x) {
        // Row 40 spans y 40 to 41, below the lower vertices, so the stroke has to reach past its
        // tips.
        for (int y = 12; y <= 40; ++y) {
            ASSERT_GE(qAlpha(image.pixel(x, y)), 250) << "at " << x << "," << y;
        }
        // Rows 8 and 44 lie beyond the tips by more than the half width of 1, so a join that
        // shoots out at these sharp turns would show here.
        ASSERT_EQ(qAlpha(image.pixel(x, 8)), 0) << "at x " << x;
        ASSERT_EQ(qAlpha(image.pixel(x, 44)), 0) << "at x " << x;
    }
}

// An unsmoothed fill gives an edge pixel all or nothing; a smoothed one covers it in part.
TEST(ChartPainterTests, FillSmoothingFollowsThePath) {
    for (const bool smoothed : {true, false}) {
        ChartPath area;
        area.Closed = true;
        area.Fill = QColor(Qt::black);
        area.Antialiased = smoothed;
        // The right edge at 10.5 cuts pixel column 10 in half. It also passes through the pixel's
        // centre, which is why either full or no coverage is accepted without smoothing.
        area.Figures.push_back(QPolygonF({QPointF(2, 2), QPointF(10.5, 2), QPointF(10.5, 30), QPointF(2, 30)}));
        ChartScene scene;
        scene.Items.emplace_back(std::move(area));
        const QImage image = Painted(scene);
        const int edge = qAlpha(image.pixel(10, 15));
        EXPECT_EQ(qAlpha(image.pixel(5, 15)), 255);
        if (smoothed) {
            EXPECT_GT(edge, 0);
            EXPECT_LT(edge, 255);
        } else {
            EXPECT_TRUE(edge == 0 || edge == 255) << edge;
        }
    }
}

// Tall bands are filled in slices; the slices must meet without a seam or an overlap, so the
// band looks as one fill of the whole rectangle does, at any device scale.
TEST(ChartPainterTests, TallBandsLookLikeOneFill) {
    struct Case {
        const char* Name;
        double Scale;
        QRectF Rect;
    };
    const Case cases[] = {{"whole pixels", 1, QRectF(10, 0, 4, 124)},
                          {"fractional edges", 1, QRectF(10.3, 0.6, 3.45, 131.2)},
                          {"twice the pixels", 2, QRectF(10.3, 0.25, 3.45, 70.6)},
                          {"a scale and a half", 1.5, QRectF(10.3, 0.5, 3.45, 90.2)},
                          {"shorter than a slice", 1, QRectF(10.3, 5.5, 3.45, 20)}};
    // The fill must be translucent: an overlap of two slices would blend twice and darken, and a
    // seam would let the white through.
    const QColor fill = QColor::fromRgba(0x2E7A7A7AU);
    for (const Case& c : cases) {
        ChartScene scene;
        scene.Items.emplace_back(ChartRect{c.Rect, fill, 0});
        QImage sliced(40, 280, QImage::Format_ARGB32_Premultiplied);
        sliced.fill(Qt::white);
        QImage whole = sliced;
        {
            QPainter painter(&sliced);
            painter.scale(c.Scale, c.Scale);
            ChartPainter::Paint(painter, scene, QStringLiteral("monospace"));
        }
        {
            QPainter painter(&whole);
            // Only the reference painter gets this hint from the test; Paint has to produce the
            // same soft edges by itself.
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.scale(c.Scale, c.Scale);
            painter.fillRect(c.Rect, fill);
        }
        int differing = 0;
        for (int y = 0; y < whole.height(); ++y) {
            for (int x = 0; x < whole.width(); ++x) {
                differing += sliced.pixel(x, y) != whole.pixel(x, y) ? 1 : 0;
            }
        }
        EXPECT_EQ(differing, 0) << c.Name;
        // Looks just above the band's lower end, scaled to device pixels, so that two untouched
        // images cannot pass as equal.
        EXPECT_NE(sliced.pixel(static_cast<int>(c.Rect.center().x() * c.Scale), static_cast<int>(c.Rect.bottom() * c.Scale) - 1),
                  qRgb(255, 255, 255))
            << c.Name;
    }
}

} // namespace
} // namespace Norv::Vorerev::App::Controls
