#pragma once

#include "Norv/Vorerev/Core/StateException.h"

namespace Norv::Vorerev::Core {

// A schema migration failed and was rolled back; the cause is the inner exception.
class StateMigrationFailedException : public StateException {
public:
    StateMigrationFailedException(std::string message, std::exception_ptr inner)
        : StateException(std::move(message), std::move(inner)) {}
    ~StateMigrationFailedException() override;

protected:
    explicit StateMigrationFailedException(std::string message)
        : StateException(std::move(message), nullptr) {}
};

} // namespace Norv::Vorerev::Core
