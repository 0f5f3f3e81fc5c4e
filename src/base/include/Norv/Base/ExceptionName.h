#pragma once

#include <exception>
#include <string>

namespace Norv::Base {

// The failure's own type name without its namespace (e.g. "TimeoutException"); "Exception" for
// anything not derived from std::exception.
std::string ExceptionName(const std::exception_ptr& failure);

// The failure's what() text; empty for anything not derived from std::exception.
std::string ExceptionMessage(const std::exception_ptr& failure);

} // namespace Norv::Base
