#pragma once

#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Engine/Commands/StopReason.h"

#include <ostream>
#include <string>
#include <variant>

// The five commands of the lifecycle queue; At is when the command was issued. The event loop
// folds whatever is queued into one decision.
namespace Norv::Vorerev::Engine {

struct StartCommand {
    Norv::Base::Instant At;
    bool operator==(const StartCommand&) const = default;
    std::string ToString() const;
};

struct StopCommand {
    Norv::Base::Instant At;
    StopReason Reason{};
    bool operator==(const StopCommand&) const = default;
    std::string ToString() const;
};

// Releases the instance without a terminal state.
struct DetachCommand {
    Norv::Base::Instant At;
    bool operator==(const DetachCommand&) const = default;
    std::string ToString() const;
};

struct PauseCommand {
    Norv::Base::Instant At;
    bool operator==(const PauseCommand&) const = default;
    std::string ToString() const;
};

struct ResumeCommand {
    Norv::Base::Instant At;
    bool operator==(const ResumeCommand&) const = default;
    std::string ToString() const;
};

// One item of the lifecycle queue; the case is part of equality.
using StrategyLifecycleCommand = std::variant<StartCommand, StopCommand, DetachCommand, PauseCommand, ResumeCommand>;

inline const Norv::Base::Instant& AtOf(const StrategyLifecycleCommand& value) noexcept {
    return std::visit([](const auto& c) noexcept -> const Norv::Base::Instant& { return c.At; }, value);
}

std::string ToString(const StrategyLifecycleCommand& value);

inline std::ostream& operator<<(std::ostream& out, const StartCommand& v) { return out << v.ToString(); }
inline std::ostream& operator<<(std::ostream& out, const StopCommand& v) { return out << v.ToString(); }
inline std::ostream& operator<<(std::ostream& out, const DetachCommand& v) { return out << v.ToString(); }
inline std::ostream& operator<<(std::ostream& out, const PauseCommand& v) { return out << v.ToString(); }
inline std::ostream& operator<<(std::ostream& out, const ResumeCommand& v) { return out << v.ToString(); }

} // namespace Norv::Vorerev::Engine
