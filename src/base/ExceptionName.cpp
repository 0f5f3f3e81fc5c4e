#include "Norv/Base/ExceptionName.h"

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace Norv::Base {

std::string ExceptionName(const std::exception_ptr& failure) {
    const std::type_info* type = nullptr;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        type = &typeid(error);
    } catch (...) {
    }
    if (type == nullptr) {
        return "Exception";
    }
    int status = 0;
    char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled != nullptr) ? demangled : type->name();
    std::free(demangled);
    if (const auto colon = name.rfind("::"); colon != std::string::npos) {
        name.erase(0, colon + 2);
    }
    return name;
}

std::string ExceptionMessage(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
    }
    return {};
}

} // namespace Norv::Base
