#pragma once

#include "Norv/Base/Instant.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Norv::Vorerev::App::Services::Logging {

// One user-visible action of the trading session, as the audit log records it.
struct AuditEvent {
    using Property = std::pair<std::string, std::optional<std::string>>;

    Norv::Base::Instant Timestamp;
    std::string Action;                // dotted ("account.added")
    std::string Detail;
    std::vector<Property> Properties;  // written in this order; empty: none

    friend bool operator==(const AuditEvent&, const AuditEvent&) = default;
};

} // namespace Norv::Vorerev::App::Services::Logging
