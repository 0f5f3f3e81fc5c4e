#pragma once

#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/Engine/Deciders/HedgingDirection.h"
#include "Norv/Vorerev/Engine/Deciders/OrderFillSnapshot.h"

#include <optional>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Engine {

// An execution set as a whole; a leg is absent while it has no fill.
struct ExecutionSetSnapshot {
    std::string ExecutionSetId;
    HedgingDirection Direction{};
    Norv::Base::Instant OpenedAt;
    std::optional<OrderFillSnapshot> A;
    std::optional<OrderFillSnapshot> B;
    std::optional<OrderFillSnapshot> C;

    bool operator==(const ExecutionSetSnapshot&) const = default;
    std::string ToString() const;
    friend std::ostream& operator<<(std::ostream& out, const ExecutionSetSnapshot& value) {
        return out << value.ToString();
    }
};

} // namespace Norv::Vorerev::Engine
