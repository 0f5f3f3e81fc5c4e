#pragma once

#include "Norv/Vorerev/App/ViewModels/Strategies/StrategyWizardViewModel.h"

#ifndef Q_MOC_RUN
#include "Norv/Vorerev/Engine/Hedging/HedgingConfig.h"
#endif

namespace Norv::Vorerev::App::ViewModels::Strategies {

// Fills a new wizard from the stored configuration of an ended instance, for a restart: the
// legs (account, symbol, lot), the direction, the entry band, the cadence and leg C's use.
// A leg whose account is no longer bound stays empty, and the wizard's error names those legs.
struct StrategyWizardConfigLoader {
    static void Load(StrategyWizardViewModel& wizard, const Engine::HedgingConfig& config);
    // "Previous accounts (Leg A, C) are no longer connected. ..." for the given leg letters.
    static QString UnboundLegsMessage(const QStringList& legs);
};

} // namespace Norv::Vorerev::App::ViewModels::Strategies
