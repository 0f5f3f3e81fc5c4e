#pragma once

#include "Norv/Base/Instant.h"
#include "Norv/Vorerev/App/Services/Logging/AuditEvent.h"

#include <string>

namespace Norv::Vorerev::App::Services::Logging {

// The audit trail of the user's actions. Recording never waits and never throws for a full
// queue: such an event is dropped.
class IAuditLog {
public:
    virtual ~IAuditLog() = default;

    virtual void Record(AuditEvent entry) = 0;

    // An event stamped now, with no properties.
    void Record(std::string action, std::string detail) {
        Record(AuditEvent{Now(), std::move(action), std::move(detail), {}});
    }

protected:
    // The time of Record(action, detail): the system clock unless an implementation has its own.
    virtual Norv::Base::Instant Now() const;
};

} // namespace Norv::Vorerev::App::Services::Logging
