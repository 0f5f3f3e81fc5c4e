#pragma once

#include "Norv/Vorerev/Engine/Commands/PlatformAccountList.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfig.h"

#include <ostream>
#include <string>

namespace Norv::Vorerev::Engine {

// What the host needs to start a new hedging instance.
struct StartHedgingRequest {
    HedgingConfig Config;             // already validated
    PlatformAccountList Accounts;     // compared by identity; the host refuses a null list
    std::string TemplateId;           // the wizard passes "tpl-hedging-default"
    std::string ConfigSnapshotJson;   // the configuration's JSON form, stored with the instance
    std::string DisplayName;

    bool operator==(const StartHedgingRequest&) const = default;
    std::string ToString() const;
    friend std::ostream& operator<<(std::ostream& out, const StartHedgingRequest& value) {
        return out << value.ToString();
    }
};

} // namespace Norv::Vorerev::Engine
