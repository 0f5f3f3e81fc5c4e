#pragma once

#include <exception>
#include <string>

namespace Norv::Base {

// The failure's own type name without its namespace (e.g. "TimeoutException"); "Exception" for
// anything not derived from std::exception or a null failure.
std::string ExceptionName(const std::exception_ptr& failure);

// The failure's what() text; empty for anything not derived from std::exception.
std::string ExceptionMessage(const std::exception_ptr& failure);

// The failure's type name with its namespaces, demangled ("Norv::Base::TimeoutException",
// "std::runtime_error"); "Exception" for anything not derived from std::exception. Empty for a
// null failure.
std::string ExceptionFullName(const std::exception_ptr& failure);

// The failure as one text for logs and crash lines: full name, ": " and the message (the name
// alone when the message is empty), then " ---> " and the same for each inner failure (our
// exceptions' inner exception, or a std::nested_exception). No stack trace: the build has no
// portable one to give. Empty for a null failure.
std::string ExceptionFullText(const std::exception_ptr& failure);

} // namespace Norv::Base
