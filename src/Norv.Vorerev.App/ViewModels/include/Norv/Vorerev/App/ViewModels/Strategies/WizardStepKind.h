#pragma once

namespace Norv::Vorerev::App::ViewModels::Strategies {

// The kind of one step of the new-strategy wizard, as its step rows carry it.
enum class WizardStepKind {
    TradingAccounts = 0,
    Entry = 1,
    ExitSurvivor = 2,
    RiskGuards = 3,
    BackupLegC = 4,
    Review = 5,
};

} // namespace Norv::Vorerev::App::ViewModels::Strategies
