/*
 * Checks that ThemeColors::ColorOr gives back a real colour and otherwise the caller's fallback,
 * both when it looks up a property on a theme object and when it is handed a value from script.
 * The small theme class is a QObject defined in this source, which is why its moc output is
 * included at the end.
 */
#include "Norv/Vorerev/App/Controls/ThemeColors.h"

#include <QJSEngine>
#include <QJSValue>

#include <gtest/gtest.h>

namespace Norv::Vorerev::App::Controls {
namespace {

// A theme with one colour, one number and one text, as QML sees the real one.
class StandInTheme : public QObject {
    Q_OBJECT
    Q_PROPERTY(QColor NorvBlueBrush READ Blue CONSTANT)
    Q_PROPERTY(qreal NorvRadiusM READ Radius CONSTANT)
    Q_PROPERTY(QString NorvName READ Name CONSTANT)
public:
    QColor Blue() const { return QColor(0xFF, 0x25, 0x63, 0xEB); }
    qreal Radius() const { return 8; }
    // The text spells a colour that Qt could convert, so the test fails if the lookup converts
    // instead of checking the property's type.
    QString Name() const { return QStringLiteral("#FF0000"); }
};

TEST(ThemeColorsTests, OnlyAColourIsTakenElseTheFallback) {
    const StandInTheme theme;
    // White with zero alpha; fromRgba keeps the alpha, which the QColor(QRgb) constructor would
    // ignore.
    const QColor transparent = QColor::fromRgba(0x00FFFFFF);
    const struct {
        const char* Key;
        QColor Expected;
    } cases[] = {
        {"NorvBlueBrush", theme.Blue()},
        {"NorvMissingBrush", transparent},
        {"NorvRadiusM", transparent},
        {"NorvName", transparent},
        {"", transparent},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ThemeColors::ColorOr(&theme, QString::fromLatin1(c.Key), transparent), c.Expected) << c.Key;
    }
    EXPECT_EQ(ThemeColors::ColorOr(nullptr, "NorvBlueBrush", transparent), transparent);
}

TEST(ThemeColorsTests, AValueFromScriptIsUnwrapped) {
    QJSEngine engine;
    const QColor fallback = QColor::fromRgba(0x00FFFFFF);
    const QColor red(Qt::red);
    // The variant holds a QJSValue, not a QColor, so the colour has to be taken out of it first.
    EXPECT_EQ(ThemeColors::ColorOr(QVariant::fromValue(engine.toScriptValue(red)), fallback), red);
    EXPECT_EQ(ThemeColors::ColorOr(QVariant::fromValue(QJSValue(QJSValue::UndefinedValue)), fallback), fallback);
    EXPECT_EQ(ThemeColors::ColorOr(QVariant(), fallback), fallback);
}

} // namespace
} // namespace Norv::Vorerev::App::Controls

#include "ThemeColorsTests.moc"
