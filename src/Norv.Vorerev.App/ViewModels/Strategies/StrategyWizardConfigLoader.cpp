/*
 * Fills the strategy wizard from a stored hedging configuration. Load walks the optional sections
 * for legs, entry rule and execution and goes through the wizard's own setters, so their clamping
 * and change notices apply; a missing section leaves the wizard's values as they are. Legs whose
 * stored account is not among the eligible ones are collected by letter and reported together in
 * one error message at the end.
 */
#include "Norv/Vorerev/App/ViewModels/Strategies/StrategyWizardConfigLoader.h"

#include "Norv/Vorerev/App/Services/Instances/StrategyAccount.h"

#include <optional>
#include <string>

namespace Norv::Vorerev::App::ViewModels::Strategies {

namespace {

QString Utf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Sets the leg's symbol and lot; its account only when that account is still bound. False when
// the configuration names an account that is not.
bool LoadLeg(WizardLegSlot& slot, const std::optional<std::string>& accountId, const std::optional<std::string>& symbol,
             const std::optional<Norv::Base::Decimal>& lot) {
    // The symbol goes in before the account, because the wizard's handler for an account change
    // checks the symbol the leg then holds against that account's list.
    if (symbol) slot.SetSymbol(Utf8(*symbol));
    if (lot) slot.SetLot(*lot);
    // A leg stored without an account id counts as loaded, so it is not named as unbound.
    if (!accountId || accountId->empty()) return true;
    const QString id = Utf8(*accountId);
    for (Services::StrategyAccount* account : slot.EligibleAccounts()) {
        if (account != nullptr && account->AccountId() == id) {
            slot.SetAccount(account);
            return true;
        }
    }
    return false;
}

QString DirectionKey(Engine::EntryDirection direction) {
    switch (direction) {
    case Engine::EntryDirection::ALongBShort: return QStringLiteral("a-long-b-short");
    case Engine::EntryDirection::AShortBLong: return QStringLiteral("a-short-b-long");
    case Engine::EntryDirection::Auto: break;
    }
    // Auto breaks out of the switch to get here, as would a value the enum does not name.
    return QStringLiteral("auto");
}

} // namespace

QString StrategyWizardConfigLoader::UnboundLegsMessage(const QStringList& legs) {
    return QStringLiteral("Previous accounts (Leg ") + legs.join(QStringLiteral(", ")) +
           QStringLiteral(") are no longer connected. Pick replacements before re-arming.");
}

void StrategyWizardConfigLoader::Load(StrategyWizardViewModel& wizard, const Engine::HedgingConfig& config) {
    QStringList unbound;
    if (config.Accounts) {
        const auto& accounts = *config.Accounts;
        if (accounts.A &&
            !LoadLeg(*wizard.LegA(), accounts.A->AccountInstanceId, accounts.A->Symbol, accounts.A->VolumeLots)) {
            unbound << QStringLiteral("A");
        }
        if (accounts.B &&
            !LoadLeg(*wizard.LegB(), accounts.B->AccountInstanceId, accounts.B->Symbol, accounts.B->VolumeLots)) {
            unbound << QStringLiteral("B");
        }
        // A disabled leg C is skipped whole; the wizard's leg C switch is not turned off for it.
        if (accounts.C && accounts.C->Enabled) {
            wizard.SetUseLegC(true);
            if (!LoadLeg(*wizard.LegC(), accounts.C->AccountInstanceId, accounts.C->Symbol, accounts.C->VolumeLots)) {
                unbound << QStringLiteral("C");
            }
        }
    }
    if (config.EntryRule) {
        const auto& entry = *config.EntryRule;
        wizard.SetDirection(DirectionKey(entry.Direction));
        if (entry.BasisRange) {
            // The maximum first, so a band above the defaults is not clamped by the old maximum.
            wizard.SetEntryMax(entry.BasisRange->MaxPoints);
            wizard.SetEntryMin(entry.BasisRange->MinPoints);
        }
        wizard.SetAutoExecute(entry.AutoEntry);
    }
    if (config.Execution) {
        const auto& execution = *config.Execution;
        switch (execution.Mode) {
        case Engine::ExecutionMode::FixedCount:
            wizard.SetExecutionModeKey(QStringLiteral("fixed"));
            if (execution.MaxExecutionSets) wizard.SetExecutions(*execution.MaxExecutionSets);
            break;
        case Engine::ExecutionMode::Infinite: wizard.SetExecutionModeKey(QStringLiteral("infinite")); break;
        case Engine::ExecutionMode::Single: wizard.SetExecutionModeKey(QStringLiteral("single")); break;
        }
        // For the repeating modes the setter raises intervals under 10 to 10, so a stored 5 loads
        // as 10.
        if (execution.Mode != Engine::ExecutionMode::Single) wizard.SetExecutionIntervalSeconds(execution.IntervalSeconds);
    }
    // Set last, since the wizard clears a standing error whenever a leg's account, symbol or lot
    // changes.
    if (!unbound.isEmpty()) wizard.SetErrorMessage(UnboundLegsMessage(unbound));
}

} // namespace Norv::Vorerev::App::ViewModels::Strategies
