/*
 * Turns theme dictionary entries into the plain values QML binds to. A read goes from a getter
 * through one converter to Value, which picks the entry's value for the current variant. The
 * manager's change signal comes in through Refresh, whose own signals make QML read the brushes
 * again.
 */
#include "Theme.h"

#include "FoundationQmlHost.h"
#include "Norv/Vorerev/App/ThemeManager.h"

#include <QJSEngine>

namespace Norv::Vorerev::App {

ThemeGradient::ThemeGradient(const QLinearGradient& gradient)
    : Start(gradient.start()), End(gradient.finalStop()) {
    // QGradient gives its stops sorted by offset, and a black-to-white pair when none were set, so
    // StopList does not end up empty here.
    for (const QGradientStop& stop : gradient.stops()) {
        StopList.append({stop.first, stop.second});
    }
}

QVariantList ThemeGradient::Stops() const {
    QVariantList stops;
    for (const ThemeGradientStop& stop : StopList) {
        stops.append(QVariant::fromValue(stop));
    }
    return stops;
}

Theme::Theme(ThemeManager* themeManager, QObject* parent) : QObject(parent), m_themeManager(themeManager) {
    if (m_themeManager) {
        connect(m_themeManager, &ThemeManager::ActualThemeVariantChanged, this, &Theme::Refresh);
    }
    m_dark = m_themeManager && m_themeManager->IsDark();
}

Theme* Theme::create(QQmlEngine* qmlEngine, QJSEngine* jsEngine) {
    ThemeManager* themeManager = FoundationQmlHost::InstalledThemeManager(qmlEngine);
    if (!themeManager) {
        jsEngine->throwError(QStringLiteral("Theme: the host installed no theme manager on this engine."));
        return nullptr;
    }
    return new Theme(themeManager); // the engine owns it
}

void Theme::Refresh() {
    const bool dark = m_themeManager && m_themeManager->IsDark();
    if (dark == m_dark) {
        return;
    }
    // The new flag is stored before the signals, because the getters that bindings call during
    // them choose the variant by it.
    m_dark = dark;
    emit BrushesChanged();
    emit IsDarkChanged();
}

const ThemeValue& Theme::Value(QStringView key) const {
    // Every getter names a key of the standard dictionaries; a test holds the two together.
    const ThemeResource* resource = ThemeResources::Standard().Find(key);
    Q_ASSERT_X(resource, "Theme", "a theme property without a theme key");
    return resource->Value(Variant());
}

qreal Theme::Number(QStringView key) const {
    const ThemeValue& value = Value(key);
    switch (value.Kind()) {
    // One corner stands for all four: a radius of 8 on each corner gives 8.
    case ThemeValueKind::CornerRadius:
        return value.AsCornerRadius().TopLeft;
    case ThemeValueKind::Thickness:
        return value.AsThickness().Left;
    default:
        return value.AsNumber();
    }
}

int Theme::Milliseconds(QStringView key) const {
    // The cast drops any part of a millisecond: 150.5 ms gives 150.
    return static_cast<int>(Value(key).AsDuration().Ticks() / Norv::Base::TimeSpan::TicksPerMillisecond);
}

QEasingCurve Theme::Easing(QStringView key) const { return Value(key).AsEasing(); }

QColor Theme::Color(QStringView key) const { return Value(key).AsColor(); }

ThemeGradient Theme::Gradient(QStringView key) const { return ThemeGradient(Value(key).AsGradient()); }

} // namespace Norv::Vorerev::App
