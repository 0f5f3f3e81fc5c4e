/*
 * Holds one strategy instance with the target status picked for it; the id is copied at
 * construction, and a null item gives an empty id.
 */
#include "Norv/Vorerev/App/DevTools/DevToolInstanceRow.h"

namespace Norv::Vorerev::App::DevTools {

DevToolInstanceRow::DevToolInstanceRow(Services::StrategyInstanceItem* item, Status selected, QObject* parent)
    : ObservableObject(parent), m_item(item), m_instanceId(item ? item->Id() : QString()), m_selected(selected) {}

// Integers outside Configuring to Cancelled are ignored, so the cast yields only values within
// that range.
void DevToolInstanceRow::SetSelectedTargetStatusValue(int value) {
    if (value < static_cast<int>(Status::Configuring) || value > static_cast<int>(Status::Cancelled)) {
        return;
    }
    SetSelectedTargetStatus(static_cast<Status>(value));
}

} // namespace Norv::Vorerev::App::DevTools
