/*
 * Translates between the single status word of a strategy instance and the layered form, a
 * lifecycle plus an optional run phase. ToLayered looks the word up in a fixed table, and
 * ProjectToLegacyStatus goes back by rules. The way back loses detail, since several words share
 * one layered form: "Ready" returns as "Configuring" and "Stopping" as "Paused".
 */
#include "Norv/Vorerev/State/Repositories/StrategyLifecycleProjection.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"

#include <array>

namespace Norv::Vorerev::State::Repositories {

namespace {

struct ForwardRow {
    std::string_view Status;
    LayeredLifecycle Layered;
};

constexpr std::string_view Draft = "Draft";
constexpr std::string_view Live = "Live";
constexpr std::string_view Ended = "Ended";

constexpr std::string_view LifecycleWord(InstanceLifecycle lifecycle) noexcept {
    switch (lifecycle) {
    case InstanceLifecycle::Draft:
        return Draft;
    case InstanceLifecycle::Live:
        return Live;
    case InstanceLifecycle::Ended:
        return Ended;
    }
    // Reached only by a value cast from outside the enum.
    return {};
}

// The size has to follow the number of rows: a slot left over would hold an empty Status, and an
// empty input would then match it instead of being refused.
constexpr std::array<ForwardRow, 14> Forward{{
    {"Configuring", {Draft, std::nullopt}},
    {"Ready", {Draft, std::nullopt}},
    {"Initializing", {Draft, std::nullopt}},
    {"WaitingEntry", {Live, "WaitingEntry"}},
    {"Opening", {Live, "Opening"}},
    {"Hedging", {Live, "Hedging"}},
    {"Closing", {Live, "Closing"}},
    {"Cooldown", {Live, "Cooldown"}},
    {"Paused", {Live, std::nullopt}},
    {"Stopping", {Live, std::nullopt}},
    {"Finished", {Ended, std::nullopt}},
    {"Failed", {Ended, std::nullopt}},
    {"Interrupted", {Ended, std::nullopt}},
    {"Cancelled", {Ended, std::nullopt}},
}};

// Has to list the same phases as the Live rows above, or a phase written by one direction would be
// refused by the other.
constexpr std::array<std::string_view, 5> LivePhases{"WaitingEntry", "Opening", "Hedging", "Closing", "Cooldown"};

} // namespace

std::string_view ToString(InstanceLifecycle lifecycle) noexcept { return LifecycleWord(lifecycle); }

// The match is exact, case included: "Live" parses, "live" gives an empty optional.
std::optional<InstanceLifecycle> ParseInstanceLifecycle(std::string_view stored) noexcept {
    for (const auto lifecycle : {InstanceLifecycle::Draft, InstanceLifecycle::Live, InstanceLifecycle::Ended}) {
        if (LifecycleWord(lifecycle) == stored) return lifecycle;
    }
    return std::nullopt;
}

std::string LayeredLifecycle::ToString() const {
    return Norv::Vorerev::Core::RecordPrinter("LayeredLifecycle")
        .Add("Lifecycle", Lifecycle)
        .Add("RunPhase", RunPhase)
        .Finish();
}

LayeredLifecycle StrategyLifecycleProjection::ToLayered(std::string_view legacyStatus) {
    for (const ForwardRow& row : Forward) {
        if (row.Status == legacyStatus) return row.Layered;
    }
    throw Norv::Base::ArgumentOutOfRangeException("legacyStatus", "Not a CHECK-valid strategy_instances.status value.");
}

// Ended throws because four statuses share it, so the lifecycle alone cannot tell which one it
// was.
std::string_view StrategyLifecycleProjection::ProjectToLegacyStatus(std::string_view lifecycleValue,
                                                                    std::optional<std::string_view> runPhaseValue) {
    if (lifecycleValue == Draft) return "Configuring";
    if (lifecycleValue == Live) {
        if (!runPhaseValue) return "Paused";
        for (std::string_view phase : LivePhases) {
            // Returns the constant's own text, not the caller's view, so the result stays valid
            // after the caller's string is gone.
            if (phase == *runPhaseValue) return phase;
        }
        throw Norv::Base::ArgumentOutOfRangeException("runPhaseValue", "Not a valid Live run_phase value.");
    }
    if (lifecycleValue == Ended) {
        throw Norv::Base::ArgumentOutOfRangeException(
            "lifecycleValue", "Ended is not forward-projected: the caller passes the preserved terminal status through.");
    }
    throw Norv::Base::ArgumentOutOfRangeException("lifecycleValue", "Not a CHECK-valid lifecycle value.");
}

} // namespace Norv::Vorerev::State::Repositories
