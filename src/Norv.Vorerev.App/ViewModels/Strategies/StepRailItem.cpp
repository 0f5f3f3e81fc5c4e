/*
 * Holds the flags of one step in a rail, raising a property name when a flag changes, and numbers
 * the step one above its index, so index 0 shows "1" and index 2147483647 shows "2147483648".
 */
#include "Norv/Vorerev/App/ViewModels/Strategies/StepRailItem.h"

namespace Norv::Vorerev::App::ViewModels::Strategies {

void StepRailItem::SetIsCurrent(bool value) {
    if (SetProperty(m_isCurrent, value, "IsCurrent")) {
        OnPropertyChanged(QStringLiteral("MarkText"));
    }
}

void StepRailItem::SetIsDone(bool value) {
    if (SetProperty(m_isDone, value, "IsDone")) {
        OnPropertyChanged(QStringLiteral("MarkText"));
    }
}

void StepRailItem::SetIsUnlocked(bool value) { SetProperty(m_isUnlocked, value, "IsUnlocked"); }

QString StepRailItem::MarkText() const {
    // Widened first: the last 32-bit index still gets its number.
    return QString::number(static_cast<std::int64_t>(m_index) + 1);
}

} // namespace Norv::Vorerev::App::ViewModels::Strategies
