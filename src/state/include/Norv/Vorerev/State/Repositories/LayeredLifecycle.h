#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace Norv::Vorerev::State::Repositories {

// The stored pair (lifecycle, run_phase) of a strategy instance. Both views point at static text.
struct LayeredLifecycle {
    std::string_view Lifecycle;
    std::optional<std::string_view> RunPhase;

    std::string ToString() const;

    friend bool operator==(const LayeredLifecycle&, const LayeredLifecycle&) = default;
    friend std::ostream& operator<<(std::ostream& out, const LayeredLifecycle& l) { return out << l.ToString(); }
};

} // namespace Norv::Vorerev::State::Repositories
