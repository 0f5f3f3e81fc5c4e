#pragma once

#include "Norv/Base/Instant.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/Engine/Deciders/BasisHistory.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingExecutionSet.h"
#include "Norv/Vorerev/Engine/StateMachines/StrategyInstanceStatus.h"
#include "Norv/Vorerev/Platforms/Abstractions/QuoteTick.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Engine {

// Everything the hedging strategy knows about its running instance, as one value. It is never
// changed in place: the event loop builds a changed copy and swaps it in whole
// (HedgingRuntimeStateSlot), so a reader on another thread always sees a consistent value.
struct HedgingRuntimeState {
    StrategyInstanceStatus Status = StrategyInstanceStatus::Configuring;  // moved only through StrategyInstanceFsm
    std::int32_t CompletedExecutionSets = 0;
    std::int32_t ConsecutiveOpenFailures = 0;
    std::int32_t ConsecutiveEntryQualityFailures = 0;
    std::optional<Norv::Base::Instant> CooldownUntil;
    std::optional<Norv::Base::Instant> FailurePauseUntil;
    Engine::BasisHistory BasisHistory;
    std::optional<Platforms::Abstractions::QuoteTick> LastQuoteA;
    std::optional<Platforms::Abstractions::QuoteTick> LastQuoteB;
    std::optional<HedgingExecutionSet> ActiveSet;
    std::optional<std::string> LastPreflightRejectionHash;  // so an identical refusal is logged once
    std::optional<Platforms::Abstractions::QuoteTick> LastQuoteC;

    // Configuring, counters 0, nothing else, and an empty basis history with this window.
    static HedgingRuntimeState Initial(Norv::Base::TimeSpan window);

    // An active set is present and not in a terminal status (OpenCompensating counts as active).
    bool HasActiveSet() const noexcept;

    bool operator==(const HedgingRuntimeState&) const = default;
    std::string ToString() const;
    friend std::ostream& operator<<(std::ostream& out, const HedgingRuntimeState& value) {
        return out << value.ToString();
    }
};

} // namespace Norv::Vorerev::Engine
