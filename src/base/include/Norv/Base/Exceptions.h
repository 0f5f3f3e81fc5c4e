#pragma once

#include <stdexcept>
#include <string>
#include <exception>
#include <memory>
#include <utility>

namespace Norv::Base {

// Root of every exception the program throws itself. Carries a message and an optional
// inner cause, as the .NET kinds the rest of the system was designed around.
class Exception : public std::runtime_error {
public:
    explicit Exception(std::string message, std::exception_ptr inner = nullptr)
        : std::runtime_error(message), m_message(std::move(message)), m_inner(std::move(inner)) {}

    const std::string& Message() const noexcept { return m_message; }
    const std::exception_ptr& InnerException() const noexcept { return m_inner; }

private:
    std::string m_message;
    std::exception_ptr m_inner;
};

// An argument failure: the bare message and the parameter name are kept apart.
class ArgumentException : public Exception {
public:
    ArgumentException(std::string message, std::string paramName = {})
        : Exception(std::move(message)), m_paramName(std::move(paramName)) {}
    const std::string& ParamName() const noexcept { return m_paramName; }

private:
    std::string m_paramName;
};

class ArgumentNullException : public ArgumentException {
public:
    explicit ArgumentNullException(std::string paramName,
                                   std::string message = "Value cannot be null.")
        : ArgumentException(std::move(message), std::move(paramName)) {}
};

// A constructor's required dependency: the value itself, or ArgumentNullException naming it.
template<class T>
std::shared_ptr<T> Required(std::shared_ptr<T> value, const char* name) {
    if (!value) {
        throw ArgumentNullException(name);
    }
    return value;
}

class ArgumentOutOfRangeException : public ArgumentException {
public:
    explicit ArgumentOutOfRangeException(
        std::string paramName,
        std::string message = "Specified argument was out of the range of valid values.")
        : ArgumentException(std::move(message), std::move(paramName)) {}
};

class InvalidOperationException : public Exception {
public:
    using Exception::Exception;
};

class ObjectDisposedException : public InvalidOperationException {
public:
    explicit ObjectDisposedException(std::string objectName)
        : InvalidOperationException("Cannot access a disposed object. Object name: '" + objectName + "'."),
          m_objectName(std::move(objectName)) {}
    const std::string& ObjectName() const noexcept { return m_objectName; }

private:
    std::string m_objectName;
};

class NotSupportedException : public Exception {
public:
    using Exception::Exception;
};

class FormatException : public Exception {
public:
    using Exception::Exception;
};

class ArithmeticException : public Exception {
public:
    using Exception::Exception;
};

class OverflowException : public ArithmeticException {
public:
    using ArithmeticException::ArithmeticException;
};

class DivideByZeroException : public ArithmeticException {
public:
    DivideByZeroException() : ArithmeticException("Attempted to divide by zero.") {}
};

// The caller's own cancellation.
class OperationCanceledException : public Exception {
public:
    OperationCanceledException() : Exception("The operation was canceled.") {}
    using Exception::Exception;
};

// A time limit ran out; distinct from the caller's cancellation.
class TimeoutException : public Exception {
public:
    TimeoutException() : Exception("The operation has timed out.") {}
    using Exception::Exception;
};

class IOException : public Exception {
public:
    using Exception::Exception;
};

} // namespace Norv::Base
