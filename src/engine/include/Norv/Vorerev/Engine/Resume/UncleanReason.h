/*
 * Numbers the causes of an Unclean verdict from 0 to 13 and pairs each with a text equal to its
 * enumerator name. String conversion and stream output share that one table, so both give the same
 * text.
 */
#pragma once

#include "Norv/Vorerev/Core/EnumNames.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Engine {

// Why a stored instance cannot be picked up safely; None unless Unclean.
enum class UncleanReason : std::int32_t {
    // Zero, so a value-initialised reason means no reason; ReconstructedRuntimeState also starts
    // from it.
    None = 0,
    SingleLegMissing = 1,
    PartialFill = 2,
    OpenHalfCrash = 3,
    OpenInProgress = 4,
    OpenCompensating = 5,
    ClosingInProgress = 6,
    PendingNotStarted = 7,
    ManualIntervention = 8,
    LegNotOpened = 9,
    BrokerOrderUnmatched = 10,
    BrokerVolumeMismatch = 11,
    BrokerPositionStillOpen = 12,
    LedgerInconsistent = 13,
};

// A new enumerator needs its own row here, since the enum alone supplies no text. For example,
// ToString(UncleanReason::PartialFill) looks up the value 2 and gives "PartialFill".
inline constexpr auto UncleanReasonNames = Core::MakeEnumNames<UncleanReason>({
    {UncleanReason::None, "None"},
    {UncleanReason::SingleLegMissing, "SingleLegMissing"},
    {UncleanReason::PartialFill, "PartialFill"},
    {UncleanReason::OpenHalfCrash, "OpenHalfCrash"},
    {UncleanReason::OpenInProgress, "OpenInProgress"},
    {UncleanReason::OpenCompensating, "OpenCompensating"},
    {UncleanReason::ClosingInProgress, "ClosingInProgress"},
    {UncleanReason::PendingNotStarted, "PendingNotStarted"},
    {UncleanReason::ManualIntervention, "ManualIntervention"},
    {UncleanReason::LegNotOpened, "LegNotOpened"},
    {UncleanReason::BrokerOrderUnmatched, "BrokerOrderUnmatched"},
    {UncleanReason::BrokerVolumeMismatch, "BrokerVolumeMismatch"},
    {UncleanReason::BrokerPositionStillOpen, "BrokerPositionStillOpen"},
    {UncleanReason::LedgerInconsistent, "LedgerInconsistent"},
});

// Returning a reference is sound because the table is a namespace-scope constant that lives for
// the whole program.
constexpr const auto& NameTable(UncleanReason) noexcept { return UncleanReasonNames; }
inline std::string ToString(UncleanReason value) { return UncleanReasonNames.ToString(value); }
inline std::ostream& operator<<(std::ostream& out, UncleanReason value) { return out << ToString(value); }

} // namespace Norv::Vorerev::Engine
