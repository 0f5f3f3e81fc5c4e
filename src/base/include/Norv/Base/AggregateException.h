#pragma once

#include "Norv/Base/Exceptions.h"

#include <exception>
#include <string>
#include <vector>

namespace Norv::Base {

// Several failures of one operation, kept side by side. The message lists each inner failure's
// text in parentheses after the base message; InnerException() is the first of them.
class AggregateException : public Exception {
public:
    static constexpr const char* DefaultMessage = "One or more errors occurred.";

    explicit AggregateException(std::vector<std::exception_ptr> innerExceptions);
    AggregateException(std::string message, std::vector<std::exception_ptr> innerExceptions);
    ~AggregateException() override;

    const std::vector<std::exception_ptr>& InnerExceptions() const noexcept { return m_inner; }

private:
    std::vector<std::exception_ptr> m_inner;
};

} // namespace Norv::Base
