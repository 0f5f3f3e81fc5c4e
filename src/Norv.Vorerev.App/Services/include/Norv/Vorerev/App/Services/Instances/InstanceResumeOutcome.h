#pragma once

#include "Norv/Vorerev/Core/EnumNames.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace Norv::Vorerev::App::Services {

// What one resume of a parked instance came to.
enum class InstanceResumeOutcome : std::int32_t {
    // The strategy host took the instance over.
    Reattached = 0,
    // Written under another strategy contract version; parked.
    VersionLocked = 1,
    // Leg A's or leg B's account is not connected; parked.
    MissingAccounts = 2,
    // Unreadable configuration, unverifiable or unclean broker state, or a failed takeover; parked.
    ParkedNeedsAttention = 3,
    // No such instance, already ended, already running, or another instance runs.
    NotResumable = 4,
};

inline constexpr auto InstanceResumeOutcomeNames = Core::MakeEnumNames<InstanceResumeOutcome>({
    {InstanceResumeOutcome::Reattached, "Reattached"},
    {InstanceResumeOutcome::VersionLocked, "VersionLocked"},
    {InstanceResumeOutcome::MissingAccounts, "MissingAccounts"},
    {InstanceResumeOutcome::ParkedNeedsAttention, "ParkedNeedsAttention"},
    {InstanceResumeOutcome::NotResumable, "NotResumable"},
});

constexpr const auto& NameTable(InstanceResumeOutcome) noexcept { return InstanceResumeOutcomeNames; }
inline std::string ToString(InstanceResumeOutcome value) { return InstanceResumeOutcomeNames.ToString(value); }
inline std::ostream& operator<<(std::ostream& out, InstanceResumeOutcome value) { return out << ToString(value); }

} // namespace Norv::Vorerev::App::Services
