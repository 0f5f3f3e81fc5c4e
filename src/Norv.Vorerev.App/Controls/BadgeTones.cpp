/*
 * Maps a badge kind to a brush key and two display flags through one switch, keeping no state, so
 * equal kinds get equal tones.
 */
#include "Norv/Vorerev/App/Controls/BadgeTones.h"

namespace Norv::Vorerev::App::Controls {

BadgeTone BadgeTones::For(BadgeKind kind) {
    const QString muted = QStringLiteral("NorvMutedBrush");
    const QString blue = QStringLiteral("NorvBlueBrush");
    const QString accent = QStringLiteral("NorvAccentBrush");
    const QString amber = QStringLiteral("NorvAmberBrush");
    const QString danger = QStringLiteral("NorvDangerBrush");
    switch (kind) {
    case BadgeKind::Neutral: return {muted, false, true};
    case BadgeKind::Running: return {blue, true, false};
    case BadgeKind::Completed: return {accent, false, false};
    case BadgeKind::Partial: return {amber, true, false};
    case BadgeKind::Failed: return {danger, false, false};
    case BadgeKind::Waiting: return {amber, true, false};
    case BadgeKind::Hedging: return {blue, true, false};
    case BadgeKind::Ended: return {accent, false, false};
    case BadgeKind::Filled: return {accent, false, false};
    case BadgeKind::Pending: return {blue, true, false};
    case BadgeKind::Canceled: return {muted, false, false};
    case BadgeKind::Rejected: return {danger, false, false};
    }
    // Reached just when kind holds a number outside the listed enumerators, such as one cast from
    // an int. Canceled has its own case, so this second call returns at once and the recursion
    // ends.
    return For(BadgeKind::Canceled);
}

} // namespace Norv::Vorerev::App::Controls
