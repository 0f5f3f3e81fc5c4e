#pragma once

#include "Norv/Vorerev/Engine/Commands/ManualOrderRejectReason.h"

#include <optional>
#include <ostream>
#include <string>

namespace Norv::Vorerev::Engine {

// The answer to a manual force-close: handed to the strategy, or refused with a reason and a
// short machine-readable detail ("no_active_instance", "active_set=...").
struct ManualCloseResult {
    bool Submitted = false;
    std::optional<ManualOrderRejectReason> RejectReason;
    std::optional<std::string> Detail;

    static ManualCloseResult Ok() { return {true, std::nullopt, std::nullopt}; }
    static ManualCloseResult Rejected(ManualOrderRejectReason reason, std::string detail) {
        return {false, reason, std::move(detail)};
    }

    bool operator==(const ManualCloseResult&) const = default;
    std::string ToString() const;
    friend std::ostream& operator<<(std::ostream& out, const ManualCloseResult& value) { return out << value.ToString(); }
};

} // namespace Norv::Vorerev::Engine
