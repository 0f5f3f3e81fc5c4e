#include "Norv/Vorerev/App/Services/Session/BindFailure.h"

#include "Norv/Base/Exceptions.h"
#include "VorerevAPI/MT4Server/ServerException.h"

#include <optional>

namespace Norv::Vorerev::App::Services {

namespace {

namespace MT = VorerevAPI::MT4Server;

// Wrapping never nests deeply; the bound only guards against a chain that loops.
constexpr int MaxDepth = 16;

std::optional<BindFailureKind> KindOf(const std::exception& error) {
    const auto* server = dynamic_cast<const MT::ServerException*>(&error);
    if (server == nullptr) return std::nullopt;
    switch (server->Code()) {
    case MT::ServerErrorCode::InvalidAccount: return BindFailureKind::Refused;
    case MT::ServerErrorCode::NotConnected:
    case MT::ServerErrorCode::Timeout: return BindFailureKind::Unreachable;
    default: return std::nullopt;
    }
}

} // namespace

BindFailure ClassifyBindFailure(const std::exception_ptr& error) {
    BindFailure failure;
    std::exception_ptr current = error;
    for (int depth = 0; current && depth < MaxDepth; ++depth) {
        std::exception_ptr inner;
        try {
            std::rethrow_exception(current);
        } catch (const Norv::Base::Exception& e) {
            if (auto kind = KindOf(e)) return BindFailure{*kind, e.what()};
            failure.Detail = e.what();
            inner = e.InnerException();
        } catch (const std::exception& e) {
            failure.Detail = e.what();
        } catch (...) {
            failure.Detail = "Unknown error.";
        }
        current = inner;
    }
    return failure;
}

bool IsLoginInRange(std::string_view digits) noexcept {
    long long value = 0;
    bool any = false;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
        any = true;
        value = value * 10 + (c - '0');
        if (value > MaxLogin) return false;
    }
    return any && value >= 1;
}

} // namespace Norv::Vorerev::App::Services
