#pragma once

#include <QColor>
#include <QObject>
#include <QVariant>

namespace Norv::Vorerev::App::Controls {

// The colour of an account's connection state, or of a flag that says a figure is up. The
// theme's accent, danger and muted colours are passed in (an invalid value or a non-colour
// stands for a theme without that key); a missing one gives the named fallback. Connecting is
// a fixed amber that does not follow the theme. A value of the wrong type takes the default
// row: muted for a state, danger for a flag. QML reaches it through ConnStateColors, which
// passes the theme's colours so its bindings follow a theme switch.
class ConnStateBrush final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    struct ThemeTones {
        QVariant Accent;
        QVariant Danger;
        QVariant Muted;
    };

    static const QColor& ConnectingAmber();
    static const QColor& OnlineFallback();  // LimeGreen
    static const QColor& DangerFallback();  // OrangeRed
    static const QColor& MutedFallback();   // Gray

    static QColor Convert(const QVariant& value, bool boolMode, const ThemeTones& theme);

    Q_INVOKABLE QColor forState(const QVariant& value, const QVariant& accent, const QVariant& danger,
                                const QVariant& muted) const {
        return Convert(value, false, {accent, danger, muted});
    }
    Q_INVOKABLE QColor forBool(const QVariant& value, const QVariant& accent, const QVariant& danger,
                               const QVariant& muted) const {
        return Convert(value, true, {accent, danger, muted});
    }
};

} // namespace Norv::Vorerev::App::Controls
