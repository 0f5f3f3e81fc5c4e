#pragma once

#include "Norv/Vorerev/Core/NorvException.h"

namespace Norv::Vorerev::Core {

// A platform object could not act at all (not connected, no credential, no server, ...).
// Broker outcomes are result values, never this.
class PlatformException : public NorvException {
public:
    explicit PlatformException(std::string message, std::exception_ptr inner = nullptr)
        : NorvException(std::move(message), std::move(inner)) {}
    ~PlatformException() override;
};

} // namespace Norv::Vorerev::Core
