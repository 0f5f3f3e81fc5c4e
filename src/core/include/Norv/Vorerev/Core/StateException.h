#pragma once

#include "Norv/Vorerev/Core/NorvException.h"

namespace Norv::Vorerev::Core {

// A failure of the local stores that is not a plain database error.
class StateException : public NorvException {
public:
    explicit StateException(std::string message) : NorvException(std::move(message)) {}
    ~StateException() override;

protected:
    StateException(std::string message, std::exception_ptr inner)
        : NorvException(std::move(message), std::move(inner)) {}
};

} // namespace Norv::Vorerev::Core
