#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace Norv::Vorerev::State::Repositories {

// The stored lifecycle word of a strategy instance, read once where a decision is made on it.
enum class InstanceLifecycle {
    Draft,
    Live,
    Ended,
};

std::string_view ToString(InstanceLifecycle lifecycle) noexcept;
// None for a word this build does not store.
std::optional<InstanceLifecycle> ParseInstanceLifecycle(std::string_view stored) noexcept;
inline bool IsEndedLifecycle(std::string_view stored) noexcept {
    return ParseInstanceLifecycle(stored) == InstanceLifecycle::Ended;
}

// The stored pair (lifecycle, run_phase) of a strategy instance. Both views point at static text.
struct LayeredLifecycle {
    std::string_view Lifecycle;
    std::optional<std::string_view> RunPhase;

    std::string ToString() const;

    friend bool operator==(const LayeredLifecycle&, const LayeredLifecycle&) = default;
    friend std::ostream& operator<<(std::ostream& out, const LayeredLifecycle& l) { return out << l.ToString(); }
};

} // namespace Norv::Vorerev::State::Repositories
