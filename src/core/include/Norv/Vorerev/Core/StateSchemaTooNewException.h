#pragma once

#include "Norv/Vorerev/Core/StateMigrationFailedException.h"

namespace Norv::Vorerev::Core {

// The stored schema is newer than this program understands; start-up stops on it.
class StateSchemaTooNewException : public StateMigrationFailedException {
public:
    explicit StateSchemaTooNewException(std::string message)
        : StateMigrationFailedException(std::move(message)) {}
    ~StateSchemaTooNewException() override;
};

} // namespace Norv::Vorerev::Core
