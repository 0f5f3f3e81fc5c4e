#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/Engine/Deciders/BasisHistorySample.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace Norv::Vorerev::Engine {

// The recent samples over a sliding time window, oldest first. Immutable: With returns a new
// history and leaves this one as it was. A null list is an empty one.
struct BasisHistory {
    std::shared_ptr<const std::vector<BasisHistorySample>> Samples;  // compared by identity
    Norv::Base::TimeSpan Window;

    static BasisHistory Empty(Norv::Base::TimeSpan window) {
        return {std::make_shared<const std::vector<BasisHistorySample>>(), window};
    }

    // Keeps the samples at or after now - Window and appends the new one, whatever its time.
    BasisHistory With(const BasisHistorySample& sample, Norv::Base::Instant now) const;
    // Samples whose time is at or after now - Window.
    std::int32_t CountInWindow(Norv::Base::Instant now) const noexcept;
    // Median of the samples inside the window; absent with fewer than three.
    std::optional<Norv::Base::Decimal> Median(Norv::Base::Instant now) const;

    bool operator==(const BasisHistory&) const = default;
    std::string ToString() const;
    friend std::ostream& operator<<(std::ostream& out, const BasisHistory& value) { return out << value.ToString(); }
};

} // namespace Norv::Vorerev::Engine
