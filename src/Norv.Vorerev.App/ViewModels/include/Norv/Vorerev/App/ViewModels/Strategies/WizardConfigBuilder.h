#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfig.h"
#include "Norv/Vorerev/Platforms/Abstractions/PlatformSymbolInfo.h"

#include <optional>
#include <string>
#include <vector>

namespace Norv::Vorerev::App::Services {
class HedgingDefaultsProvider;
}

namespace Norv::Vorerev::App::ViewModels::Strategies {

// One leg as the wizard's form holds it, with the symbol's details when the account
// reports them.
struct WizardLegForm {
    std::string AccountId;
    std::string Symbol;
    Norv::Base::Decimal Lot;
    std::optional<Platforms::Abstractions::PlatformSymbolInfo> SymbolInfo;
};

struct WizardFailureForm {
    int MaxCount = 3;
    std::string ActionKey = "stop";
    int PauseSeconds = 60;
};

// Everything the wizard's form holds, copied at one moment on the UI thread, so the
// configuration is built from one consistent state. Keys are the option cards' keys; the
// allowed hours are already UTC.
struct WizardForm {
    WizardLegForm A;
    WizardLegForm B;
    WizardLegForm C;
    bool UseLegC = false;
    std::string Product;  // normalised, of the legs' symbols

    std::string Direction = "auto";
    Norv::Base::Decimal EntryMin{30};
    Norv::Base::Decimal EntryMax{500};
    bool EntryQualityGuardEnabled = false;
    Norv::Base::Decimal MinEffectiveEdgePoints{15};
    bool AutoExecute = true;
    std::string ExecutionModeKey = "single";
    int Executions = 1;
    int ExecutionIntervalSeconds = 10;
    int AllowedHoursStartUtc = 0;
    int AllowedHoursEndUtc = 0;
    WizardFailureForm OpenFailure;
    WizardFailureForm EntryQualityFailure;

    std::string CloseModeKey = "automatic";
    bool MinHoldingEnabled = true;
    int MinHoldingMinutes = 5;
    bool MinProfitEnabled = true;
    Norv::Base::Decimal MinProfitAmount{10};
    std::string CloseOrdersKey = "all";
    WizardFailureForm CloseFailure;
    std::string SurvivorModeKey = "immediate";
    bool SurvivorTpEnabled = false;
    Norv::Base::Decimal SurvivorTpPoints{30};
    bool SurvivorSlEnabled = false;
    Norv::Base::Decimal SurvivorSlPoints{30};

    int MaxQuoteTimeDiffMs = 500;
    int MaxQuoteAgeMs = 1000;
    Norv::Base::Decimal MaxSpreadPoints{100};
    bool BasisJumpEnabled = true;
    Norv::Base::Decimal MaxBasisJumpPoints{50};

    std::vector<std::string> TriggerKeys;
    int TriggerDelaySeconds = 0;
    std::string BackupDirectionModeKey = "follow-profitable";
    std::string BackupFixedDirectionKey = "buy";
    bool BackupTpEnabled = false;
    Norv::Base::Decimal BackupTakeProfitPoints{30};
    bool BackupSlEnabled = false;
    Norv::Base::Decimal BackupStopLossPoints{30};
};

// The hedging configuration of a wizard form: the product's defaults with every member the
// form holds written from it.
class WizardConfigBuilder {
public:
    WizardConfigBuilder() = delete;

    // ArgumentException ("form") for an option key the wizard does not offer, and for a product
    // whose point size no leg reports and the defaults do not know either.
    static Engine::HedgingConfig Build(const WizardForm& form, const Services::HedgingDefaultsProvider& defaults);

    // The instrument of the legs: the finer positive point of the two symbols' details and the
    // larger digit count; none when neither reports a point.
    static std::optional<Engine::InstrumentConfig> InstrumentOf(const std::string& product, const WizardLegForm& a,
                                                               const WizardLegForm& b);

    // The option keys of a stored configuration's values (the inverse of Build's mapping).
    static std::string DirectionKey(Engine::EntryDirection value);
    static std::string ExecutionModeKey(Engine::ExecutionMode value);
    static std::string FailureActionKey(Engine::FailureAction value);
    static std::string CloseModeKey(Engine::CloseMode value);
    static std::string CloseOrdersKey(Engine::CloseOrders value);
    static std::string SurvivorModeKey(Engine::SurvivorMode value);
    static std::string TriggerKey(Engine::EventLegCTriggerEvent value);
    static std::string BackupDirectionKey(Engine::EventLegCDirectionMode value);
    static std::string SideKey(Platforms::Abstractions::OrderSide value);
};

} // namespace Norv::Vorerev::App::ViewModels::Strategies
