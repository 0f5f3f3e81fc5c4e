#pragma once

#include "Norv/Vorerev/App/AppEnums.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace Norv::Vorerev::App::Controls {

// How a badge of one kind looks: the theme key of its tone, whether its dot pulses, and
// whether it takes the neutral look (muted caption, plain dot and outline, no tint).
struct BadgeTone {
    QString ToneKey;
    bool Pulses = false;
    bool IsNeutral = false;

    friend bool operator==(const BadgeTone&, const BadgeTone&) = default;
};

// The tone table of the badge kinds. A value outside Neutral to Rejected looks like Canceled.
// In QML the singleton BadgeTones answers by kind number.
class BadgeTones final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    static BadgeTone For(BadgeKind kind);

    Q_INVOKABLE QString toneKey(int kind) const { return For(static_cast<BadgeKind>(kind)).ToneKey; }
    Q_INVOKABLE bool pulses(int kind) const { return For(static_cast<BadgeKind>(kind)).Pulses; }
    Q_INVOKABLE bool isNeutral(int kind) const { return For(static_cast<BadgeKind>(kind)).IsNeutral; }
};

} // namespace Norv::Vorerev::App::Controls
