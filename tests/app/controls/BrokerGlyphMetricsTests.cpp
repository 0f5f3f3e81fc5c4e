/*
 * Checks, row by row from one table, which radius and font size a glyph gets for its diameter,
 * with values on both sides of the steps and non-finite input.
 */
#include "Norv/Vorerev/App/Controls/BrokerGlyphMetrics.h"

#include <gtest/gtest.h>

#include <limits>

namespace Norv::Vorerev::App::Controls {
namespace {

TEST(BrokerGlyphMetricsTests, RadiusAndFontSizeByDiameter) {
    // A step's upper bound belongs to it: 14 still gives font 8, while 14.01 gives 9. Infinity and
    // NaN both get the largest pair.
    const struct {
        double Diameter;
        BrokerGlyphSize Expected;
    } cases[] = {
        {0, {4, 8}},
        {14, {4, 8}},
        {14.01, {4, 9}},
        {16, {4, 9}},
        {18, {4, 9}},
        {18.5, {6, 10}},
        {20, {6, 10}},
        {28, {6, 10}},
        {36, {6, 12}},
        {37, {6, 13}},
        {-std::numeric_limits<double>::infinity(), {4, 8}},
        {std::numeric_limits<double>::infinity(), {6, 13}},
        {std::numeric_limits<double>::quiet_NaN(), {6, 13}},
    };
    for (const auto& c : cases) {
        const BrokerGlyphSize got = BrokerGlyphMetrics::For(c.Diameter);
        EXPECT_EQ(got.Radius, c.Expected.Radius) << c.Diameter;
        EXPECT_EQ(got.FontSize, c.Expected.FontSize) << c.Diameter;
    }
}

} // namespace
} // namespace Norv::Vorerev::App::Controls
