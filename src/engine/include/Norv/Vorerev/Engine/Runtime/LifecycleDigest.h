#pragma once

#include "Norv/Vorerev/Engine/Commands/StopReason.h"
#include "Norv/Vorerev/Engine/Commands/StrategyLifecycleCommand.h"
#include "Norv/Vorerev/Engine/Runtime/LifecycleAction.h"

#include <optional>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Engine {

// Every lifecycle command read in one pass, folded: the flags of all of them and the reason of
// the last stop, or the user's stop when one was read.
struct LifecycleDigest {
    LifecycleAction Actions = LifecycleAction::None;
    std::optional<Engine::StopReason> StopReason;

    // Adds one command. Pause and resume also report the user-pause flag they leave behind.
    void Fold(const StrategyLifecycleCommand& command, bool& userPaused);

    bool Has(LifecycleAction flag) const noexcept { return HasAction(Actions, flag); }

    bool operator==(const LifecycleDigest&) const = default;
    // "LifecycleDigest { Actions = Init, Stop, StopReason = UserStop }"; an absent reason prints as nothing.
    std::string ToString() const;
    friend std::ostream& operator<<(std::ostream& out, const LifecycleDigest& value) { return out << value.ToString(); }
};

} // namespace Norv::Vorerev::Engine
