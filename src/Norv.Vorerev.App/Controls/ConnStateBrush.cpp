/*
 * Chooses the colour for a connection state, or for a plain boolean when boolMode is set. The
 * value is unwrapped from its script wrapper, reduced to a state number and matched; what matches
 * no listed state gets the muted tone. Tones come from the theme with a fixed fallback, except the
 * connecting amber, which is the same in all themes. The code also hooks the enumeration
 * registration into application startup.
 */
#include "Norv/Vorerev/App/Controls/ConnStateBrush.h"

#include "Norv/Vorerev/App/AppEnums.h"
#include "Norv/Vorerev/App/Controls/AppEnumsRegistration.h"
#include "Norv/Vorerev/App/Controls/ThemeColors.h"

#include <QCoreApplication>
#include <QJSValue>

#include <cmath>
#include <optional>

namespace Norv::Vorerev::App::Controls {

namespace {

// Without this a value wrapped in a QJSValue would show the wrapper's type, and the exact type
// checks further on would miss the number or boolean inside.
QVariant Unwrap(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<QJSValue>()) {
        return value.value<QJSValue>().toVariant();
    }
    return value;
}

// The state number of a value, when it is one: an integer, the enumeration itself, or a
// number with no fraction (QML numbers may arrive as doubles). Booleans and texts are not.
std::optional<qint64> StateNumber(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // The finite test comes first to drop NaN and infinity, and the size limit keeps the cast
        // to qint64 in range. So 2.0 gives 2, while 2.5 gives no state.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) {
            return static_cast<qint64>(d);
        }
        return std::nullopt;
    }
    default:
        break;
    }
    if (value.metaType() == QMetaType::fromType<ConnState>()) {
        return static_cast<qint64>(value.value<ConnState>());
    }
    return std::nullopt;
}

} // namespace

const QColor& ConnStateBrush::ConnectingAmber() {
    static const QColor amber = QColor::fromRgba(0xFFB97800);
    return amber;
}
const QColor& ConnStateBrush::OnlineFallback() {
    static const QColor color = QColor::fromRgba(0xFF32CD32);
    return color;
}
const QColor& ConnStateBrush::DangerFallback() {
    static const QColor color = QColor::fromRgba(0xFFFF4500);
    return color;
}
const QColor& ConnStateBrush::MutedFallback() {
    static const QColor color = QColor::fromRgba(0xFF808080);
    return color;
}

QColor ConnStateBrush::Convert(const QVariant& value, bool boolMode, const ThemeTones& theme) {
    const QVariant plain = Unwrap(value);
    const auto accent = [&] { return ThemeColors::ColorOr(theme.Accent, OnlineFallback()); };
    const auto danger = [&] { return ThemeColors::ColorOr(theme.Danger, DangerFallback()); };
    if (boolMode) {
        // The type is checked before toBool because toBool also converts numbers and texts; a
        // number 1 therefore shows the danger tone here.
        const bool isTrue = plain.metaType() == QMetaType::fromType<bool>() && plain.toBool();
        return isTrue ? accent() : danger();
    }
    const std::optional<qint64> state = StateNumber(plain);
    // An empty optional equals no number, so a value that is not a state fails all three
    // comparisons and reaches the muted tone.
    if (state == static_cast<qint64>(ConnState::Online)) {
        return accent();
    }
    if (state == static_cast<qint64>(ConnState::Connecting)) {
        return ConnectingAmber();
    }
    if (state == static_cast<qint64>(ConnState::AuthError)) {
        return danger();
    }
    return ThemeColors::ColorOr(theme.Muted, MutedFallback());
}

// This file is always linked with the module's types, so the enumerations register from here.
static void RegisterAppEnumsAtStartup() {
    RegisterAppEnums();
}
// Qt runs this function while the QCoreApplication object is being constructed, so no explicit
// call is needed.
Q_COREAPP_STARTUP_FUNCTION(RegisterAppEnumsAtStartup)

} // namespace Norv::Vorerev::App::Controls
