#pragma once

#include "Norv/Base/Exceptions.h"

#include <exception>
#include <string>

namespace Norv::Vorerev::Core {

// Root of the program's own failures; a handler of this type catches all of them.
// Only the derived kinds are ever thrown, hence the protected constructor.
class NorvException : public Norv::Base::Exception {
public:
    ~NorvException() override;

protected:
    explicit NorvException(std::string message, std::exception_ptr inner = nullptr)
        : Norv::Base::Exception(std::move(message), std::move(inner)) {}
};

} // namespace Norv::Vorerev::Core
