/*
 * Checks which colour ConnStateBrush::Convert gives a bound value, in its two modes. With the flag
 * false the value is read as a connection state number, with true as a plain up or down. Themed
 * supplies the colours a theme would; the last test leaves them out or passes unusable ones to
 * reach the built-in fallbacks.
 */
#include "Norv/Vorerev/App/Controls/ConnStateBrush.h"

#include "Norv/Vorerev/App/AppEnums.h"

#include <QJSEngine>
#include <QJSValue>
#include <QString>

#include <gtest/gtest.h>

#include <limits>

namespace Norv::Vorerev::App::Controls {
namespace {

const QColor kAccent = QColor::fromRgba(0xFF0E9F6E);
const QColor kDanger = QColor::fromRgba(0xFFE02424);
const QColor kMuted = QColor::fromRgba(0xFF6B7280);

ConnStateBrush::ThemeTones Themed() {
    // The order is accent, danger, muted. All three are QVariants, so a swap would compile and
    // only show as wrong colours.
    return {QVariant::fromValue(kAccent), QVariant::fromValue(kDanger), QVariant::fromValue(kMuted)};
}

TEST(ConnStateBrushTests, StateModeByValue) {
    // Whole numbers count whatever their numeric type, so 1.0 reads as 1, but 0.5 is not rounded
    // to a state. A bool or a text is not taken as a number either: false and "0" would both
    // convert to 0, the online state, and must come out muted. Connecting uses its own amber even
    // with a theme present.
    const struct {
        const char* Name;
        QVariant Value;
        QColor Expected;
    } cases[] = {
        {"online", QVariant(0), kAccent},
        {"connecting", QVariant(1), ConnStateBrush::ConnectingAmber()},
        {"offline", QVariant(2), kMuted},
        {"error", QVariant(3), kDanger},
        {"enum online", QVariant::fromValue(ConnState::Online), kAccent},
        {"enum error", QVariant::fromValue(ConnState::AuthError), kDanger},
        {"whole double", QVariant(1.0), ConnStateBrush::ConnectingAmber()},
        {"qint64", QVariant(qint64{3}), kDanger},
        {"other number", QVariant(7), kMuted},
        {"negative", QVariant(-1), kMuted},
        {"fraction", QVariant(0.5), kMuted},
        {"NaN", QVariant(std::numeric_limits<double>::quiet_NaN()), kMuted},
        {"no value", QVariant(), kMuted},
        {"bool true", QVariant(true), kMuted},
        {"bool false", QVariant(false), kMuted},
        {"text", QVariant(QStringLiteral("0")), kMuted},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConnStateBrush::Convert(c.Value, false, Themed()), c.Expected) << c.Name;
    }
}

TEST(ConnStateBrushTests, BoolModeTakesOnlyTrueAsUp) {
    // Only a real bool true is up. The number 1 and the text "true" would pass QVariant's own
    // conversion to bool, so Convert must look at the type first. Everything else, a missing value
    // included, shows as danger and not as muted.
    const struct {
        const char* Name;
        QVariant Value;
        QColor Expected;
    } cases[] = {
        {"true", QVariant(true), kAccent},
        {"false", QVariant(false), kDanger},
        {"no value", QVariant(), kDanger},
        {"state online", QVariant::fromValue(ConnState::Online), kDanger},
        {"number 1", QVariant(1), kDanger},
        {"text true", QVariant(QStringLiteral("true")), kDanger},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConnStateBrush::Convert(c.Value, true, Themed()), c.Expected) << c.Name;
    }
}

TEST(ConnStateBrushTests, ValuesFromTheScriptEngine) {
    QJSEngine engine;
    // The QVariant here holds a QJSValue and not an int, so Convert has to unwrap it before it
    // looks at the type.
    EXPECT_EQ(ConnStateBrush::Convert(QVariant::fromValue(engine.toScriptValue(1)), false, Themed()),
              ConnStateBrush::ConnectingAmber());
    EXPECT_EQ(ConnStateBrush::Convert(QVariant::fromValue(engine.toScriptValue(true)), true, Themed()), kAccent);
    // An undefined script value counts as no value, which is muted in state mode.
    EXPECT_EQ(ConnStateBrush::Convert(QVariant::fromValue(QJSValue(QJSValue::UndefinedValue)), false, Themed()),
              kMuted);
}

TEST(ConnStateBrushTests, WithoutThemeColoursTheNamedFallbacks) {
    const QColor lime = QColor::fromRgba(0xFF32CD32);
    const QColor orangeRed = QColor::fromRgba(0xFFFF4500);
    const QColor gray = QColor::fromRgba(0xFF808080);
    const QColor amber = QColor::fromRgba(0xFFB97800);
    // No theme at all, and a theme whose values are not colours.
    const ConnStateBrush::ThemeTones missing[] = {
        {},
        {QVariant(QStringLiteral("#00FF00")), QVariant(2.0), QVariant(QStringLiteral("gray"))},
    };
    for (const auto& theme : missing) {
        EXPECT_EQ(ConnStateBrush::Convert(QVariant(0), false, theme), lime);
        EXPECT_EQ(ConnStateBrush::Convert(QVariant(1), false, theme), amber);
        EXPECT_EQ(ConnStateBrush::Convert(QVariant(2), false, theme), gray);
        EXPECT_EQ(ConnStateBrush::Convert(QVariant(3), false, theme), orangeRed);
        EXPECT_EQ(ConnStateBrush::Convert(QVariant(true), true, theme), lime);
        EXPECT_EQ(ConnStateBrush::Convert(QVariant(false), true, theme), orangeRed);
    }
}

} // namespace
} // namespace Norv::Vorerev::App::Controls
