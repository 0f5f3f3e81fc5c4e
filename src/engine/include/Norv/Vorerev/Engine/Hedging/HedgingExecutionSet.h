#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Engine/Deciders/HedgingDirection.h"
#include "Norv/Vorerev/Engine/Deciders/OrderRole.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingLeg.h"
#include "Norv/Vorerev/Engine/StateMachines/ExecutionSetStatus.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace Norv::Vorerev::Engine {

// One attempt to open, hold and close a hedged pair on legs A and B. Leg C is not part of it.
struct HedgingExecutionSet {
    std::string Id;  // instance id + "-set-" + SequenceNo
    std::int32_t SequenceNo = 0;
    ExecutionSetStatus Status{};  // moved only through ExecutionSetFsm
    HedgingDirection Direction{};
    Norv::Base::Decimal CandidateBasisPoints;
    Norv::Base::Instant CreatedAt;
    std::optional<HedgingLeg> A;  // always role A
    std::optional<HedgingLeg> B;  // always role B
    std::optional<std::vector<OrderRole>> TargetCloseRoles;  // A and B only; absent until a close starts
    bool CancelSetWhenFlat = false;  // flat legs end the set Cancelled instead of Closed
    bool IsManualOpen = false;

    bool operator==(const HedgingExecutionSet&) const = default;
    std::string ToString() const;
    friend std::ostream& operator<<(std::ostream& out, const HedgingExecutionSet& value) {
        return out << value.ToString();
    }
};

} // namespace Norv::Vorerev::Engine
