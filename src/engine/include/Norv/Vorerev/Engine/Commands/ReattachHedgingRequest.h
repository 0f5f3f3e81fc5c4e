#pragma once

#include "Norv/Vorerev/Engine/Commands/PlatformAccountList.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfig.h"

#include <ostream>
#include <string>

namespace Norv::Vorerev::Engine {

// What the host needs to take over an instance found in the ledger after a restart.
struct ReattachHedgingRequest {
    std::string InstanceId;
    HedgingConfig Config;          // read back from the stored JSON
    PlatformAccountList Accounts;  // compared by identity

    bool operator==(const ReattachHedgingRequest&) const = default;
    std::string ToString() const;
    friend std::ostream& operator<<(std::ostream& out, const ReattachHedgingRequest& value) {
        return out << value.ToString();
    }
};

} // namespace Norv::Vorerev::Engine
