#pragma once

#include "Norv/Vorerev/Core/EnumNames.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Engine {

// Why a manual force-open or force-close was not handed to the strategy. 0 is not a member.
enum class ManualOrderRejectReason : std::int32_t {
    NoActiveStrategy = 1,
    StatusNotEligible = 2,
    ExecutionSetActive = 3,
    NoActiveExecutionSet = 4,
    QuoteStale = 5,
    PreflightRejected = 6,
    LedgerDamaged = 7,  // the ledger was found damaged while running: nothing new is opened
    InternalError = 99,
};

inline constexpr auto ManualOrderRejectReasonNames = Core::MakeEnumNames<ManualOrderRejectReason>({
    {ManualOrderRejectReason::NoActiveStrategy, "NoActiveStrategy"},
    {ManualOrderRejectReason::StatusNotEligible, "StatusNotEligible"},
    {ManualOrderRejectReason::ExecutionSetActive, "ExecutionSetActive"},
    {ManualOrderRejectReason::NoActiveExecutionSet, "NoActiveExecutionSet"},
    {ManualOrderRejectReason::QuoteStale, "QuoteStale"},
    {ManualOrderRejectReason::PreflightRejected, "PreflightRejected"},
    {ManualOrderRejectReason::LedgerDamaged, "LedgerDamaged"},
    {ManualOrderRejectReason::InternalError, "InternalError"},
});

constexpr const auto& NameTable(ManualOrderRejectReason) noexcept { return ManualOrderRejectReasonNames; }
inline std::string ToString(ManualOrderRejectReason value) { return ManualOrderRejectReasonNames.ToString(value); }
inline std::ostream& operator<<(std::ostream& out, ManualOrderRejectReason value) { return out << ToString(value); }

} // namespace Norv::Vorerev::Engine
