/*
 * Offers a manual entry in either hedging direction, with one plan and one open command for each.
 * A single gate covers both commands: starting one shuts both, a refusal or exception reopens
 * them, and an accepted order keeps them shut until OnAvailabilityChanged. Quotes give each plan
 * its basis, without which its command stays disabled.
 */
#include "Norv/Vorerev/App/ViewModels/Strategies/ManualEntryPanel.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/QuoteRow.h"

namespace Norv::Vorerev::App::ViewModels::Strategies {

using Norv::Base::Decimal;
using Engine::HedgingDirection;

ManualEntryPanel::ManualEntryPanel(AppSettingsViewModel* settings, OpenFn open, CanOpenFn canOpen, QObject* parent)
    : QObject(parent), m_open(std::move(open)), m_canOpen(std::move(canOpen)) {
    if (!m_open) throw Norv::Base::ArgumentNullException("open");
    m_aLongBShort = new ManualEntryPlan(HedgingDirection::ALongBShort, settings, this);
    m_aShortBLong = new ManualEntryPlan(HedgingDirection::AShortBLong, settings, this);
    m_openALongBShort = MakeOpenCommand(m_aLongBShort);
    m_openAShortBLong = MakeOpenCommand(m_aShortBLong);
}

AsyncRelayCommand* ManualEntryPanel::MakeOpenCommand(ManualEntryPlan* plan) {
    // The command's check may run once the plan is gone, so it holds a QPointer and then answers
    // no. An empty m_canOpen adds no condition.
    const QPointer<ManualEntryPlan> target(plan);
    auto* command = new AsyncRelayCommand(
        [this, direction = plan->Direction()](QVariant) { return OpenAsync(direction); },
        [this, target](const QVariant&) {
            // No market order is confirmed against a basis that is not known yet.
            return m_gate == Gate::Open && target && target->HasBasis() && (!m_canOpen || m_canOpen());
        },
        this);
    plan->SetOpenCommand(command);
    return command;
}

QCoro::Task<void> ManualEntryPanel::OpenAsync(HedgingDirection direction) {
    SetGate(Gate::Running);
    // The panel can be destroyed while the open is awaited, so its members are touched afterwards
    // only if this pointer is still set.
    const QPointer<ManualEntryPanel> self(this);
    bool accepted = false;
    try {
        accepted = co_await m_open(direction);
    } catch (...) {
        if (self) SetGate(Gate::Open);
        throw;
    }
    if (self) SetGate(accepted ? Gate::AwaitingStatus : Gate::Open);
}

void ManualEntryPanel::SetGate(Gate gate) {
    if (m_gate == gate) return;
    m_gate = gate;
    NotifyCommands();
}

void ManualEntryPanel::NotifyCommands() {
    if (m_openALongBShort) m_openALongBShort->NotifyCanExecuteChanged();
    if (m_openAShortBLong) m_openAShortBLong->NotifyCanExecuteChanged();
}

void ManualEntryPanel::RefreshCommands() { NotifyCommands(); }

void ManualEntryPanel::OnAvailabilityChanged() {
    // Only the wait for a status ends here. A running open keeps the gate shut until its own await
    // finishes.
    if (m_gate == Gate::AwaitingStatus) m_gate = Gate::Open;
    NotifyCommands();
}

void ManualEntryPanel::UpdateBasis(const QuoteRow& legA, const QuoteRow& legB, const Decimal& pointSize) {
    // Without both ticks or a positive point size there is nothing to divide, and the last basis
    // stays.
    if (!legA.HasTick() || !legB.HasTick() || pointSize <= Decimal()) return;
    // Taken before the updates: the commands depend on whether a basis exists, not on its value,
    // so later quotes need no notification.
    const bool hadBasis = m_aLongBShort && m_aLongBShort->HasBasis() && m_aShortBLong && m_aShortBLong->HasBasis();
    // The bid of the leg sold less the ask of the leg bought. With A at 1.1000/1.1002, B at
    // 1.1005/1.1007 and a point of 0.0001, this gives 3 and the other direction -7.
    if (m_aLongBShort) m_aLongBShort->UpdateBasis((legB.Bid() - legA.Ask()) / pointSize);
    if (m_aShortBLong) m_aShortBLong->UpdateBasis((legA.Bid() - legB.Ask()) / pointSize);
    if (!hadBasis) NotifyCommands();
}

void ManualEntryPanel::SetStale(bool value) {
    if (m_aLongBShort) m_aLongBShort->SetIsStale(value);
    if (m_aShortBLong) m_aShortBLong->SetIsStale(value);
}

void ManualEntryPanel::RefreshLocalizedText() {
    if (m_aLongBShort) m_aLongBShort->RefreshLocalizedText();
    if (m_aShortBLong) m_aShortBLong->RefreshLocalizedText();
}

} // namespace Norv::Vorerev::App::ViewModels::Strategies
