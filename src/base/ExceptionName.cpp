/*
 * Turns a captured exception into text: a short type name, a message, a full type name, or the
 * whole chain of causes. Each helper rethrows the exception_ptr and catches it by type, since the
 * pointer gives no direct access to the object. ExceptionFullText walks from the failure through
 * its causes and builds each link from the other functions.
 */
#include "Norv/Base/ExceptionName.h"

#include "Norv/Base/Exceptions.h"

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace Norv::Base {

namespace {

// The dynamic type of the failure, or null when it is not a std::exception.
const std::type_info* ThrownType(const std::exception_ptr& failure) {
    if (!failure) {
        return nullptr;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        // typeid on a reference gives the dynamic type, and the type_info outlives the handler, so
        // returning its address is valid.
        return &typeid(error);
    } catch (...) {
    }
    return nullptr;
}

std::string Demangle(const std::type_info& type) {
    int status = 0;
    // The returned buffer is malloc'd, so name copies it before std::free; on failure the raw name
    // is kept.
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled != nullptr) ? demangled : type.name();
    std::free(demangled);
    return name;
}

// The cause chained to a failure: our own inner exception first, else a nested one.
std::exception_ptr InnerOf(const std::exception_ptr& failure) {
    try {
        // Rethrowing a null pointer is undefined, so callers must test it first, as the loop in
        // ExceptionFullText does.
        std::rethrow_exception(failure);
    } catch (const Exception& error) {
        if (error.InnerException()) {
            return error.InnerException();
        }
        if (const auto* nested = dynamic_cast<const std::nested_exception*>(&error)) {
            return nested->nested_ptr();
        }
    } catch (const std::nested_exception& nested) {
        return nested.nested_ptr();
    } catch (...) {
    }
    return nullptr;
}

} // namespace

std::string ExceptionName(const std::exception_ptr& failure) {
    const std::type_info* type = ThrownType(failure);
    if (type == nullptr) {
        return "Exception";
    }
    std::string name = Demangle(*type);
    // For "std::runtime_error" rfind gives 3, so five characters go and "runtime_error" remains.
    if (const auto colon = name.rfind("::"); colon != std::string::npos) {
        name.erase(0, colon + 2);
    }
    return name;
}

std::string ExceptionMessage(const std::exception_ptr& failure) {
    if (!failure) {
        return {};
    }
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
    }
    return {};
}

std::string ExceptionFullName(const std::exception_ptr& failure) {
    if (!failure) {
        return {};
    }
    const std::type_info* type = ThrownType(failure);
    return type == nullptr ? std::string("Exception") : Demangle(*type);
}

std::string ExceptionFullText(const std::exception_ptr& failure) {
    std::string text;
    // A cycle of causes cannot be built with exception_ptr, but a runaway chain still stops.
    constexpr int MaxDepth = 64;
    int depth = 0;
    // Two links read "A: x ---> B: y"; after 64 links the rest is dropped silently.
    for (std::exception_ptr current = failure; current && depth < MaxDepth; current = InnerOf(current), ++depth) {
        if (depth > 0) {
            text += " ---> ";
        }
        text += ExceptionFullName(current);
        const std::string message = ExceptionMessage(current);
        if (!message.empty()) {
            text += ": ";
            text += message;
        }
    }
    return text;
}

} // namespace Norv::Base
