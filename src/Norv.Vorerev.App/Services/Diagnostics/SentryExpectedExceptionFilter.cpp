/*
 * Recognises exceptions that merely mean the user has to sign in again, so that they can be kept
 * out of crash reports. Filter returns true for such an exception, or for an aggregate made up
 * entirely of them. The exceptions are examined by rethrowing them into typed handlers, and an
 * unknown type or a null pointer gives false.
 */
#include "Norv/Vorerev/App/Services/Diagnostics/SentryExpectedExceptionFilter.h"

#include "Norv/Base/AggregateException.h"
#include "Norv/Vorerev/Auth/Http/AuthSessionException.h"

#include <algorithm>
#include <string_view>
#include <typeinfo>

namespace Norv::Vorerev::App::Services::Diagnostics {

namespace {

using Norv::Vorerev::Auth::Http::AuthApiException;
using Norv::Vorerev::Auth::Http::AuthSessionException;

bool ContainsIgnoreCase(std::string_view text, std::string_view word) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::search(text.begin(), text.end(), word.begin(), word.end(),
                       [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

} // namespace

bool SentryExpectedExceptionFilter::IsExpectedAuthException(const std::exception_ptr& exception) {
    if (!exception) {
        return false;
    }
    try {
        std::rethrow_exception(exception);
    } catch (const AuthSessionException& session) {
        return session.IsTokenExpired() || session.RequiresLogin();
    } catch (const AuthApiException& api) {
        // Beyond status 401, an error code starting with "auth." is enough; without one the
        // message decides, ignoring ASCII case.
        if (api.StatusCode() != 401) {
            return false;
        }
        if (api.ErrorCode() && api.ErrorCode()->starts_with("auth.")) {
            return true;
        }
        return ContainsIgnoreCase(api.Message(), "session expired") || ContainsIgnoreCase(api.Message(), "sign in again");
    } catch (...) {
        return false;
    }
}

bool SentryExpectedExceptionFilter::Filter(const std::exception_ptr& exception) {
    if (IsExpectedAuthException(exception)) {
        return true;
    }
    if (!exception) {
        return false;
    }
    try {
        std::rethrow_exception(exception);
    } catch (const Norv::Base::AggregateException& aggregate) {
        // Only that very type: a kind derived from it may mean something else.
        if (typeid(aggregate) != typeid(Norv::Base::AggregateException)) {
            return false;
        }
        const auto& inner = aggregate.InnerExceptions();
        // all_of is true for an empty list, so the first test keeps an aggregate without inner
        // exceptions from being filtered. One unexpected inner exception is enough to let the
        // whole aggregate through.
        return !inner.empty() && std::all_of(inner.begin(), inner.end(), IsExpectedAuthException);
    } catch (...) {
        return false;
    }
}

} // namespace Norv::Vorerev::App::Services::Diagnostics
