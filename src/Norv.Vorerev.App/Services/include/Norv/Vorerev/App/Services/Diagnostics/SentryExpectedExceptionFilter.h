#pragma once

#include <exception>

namespace Norv::Vorerev::App::Services::Diagnostics {

// Keeps expected sign-in and session failures of the backend out of the reports.
class SentryExpectedExceptionFilter {
public:
    SentryExpectedExceptionFilter() = delete;

    // True: do not send. An expected auth failure, or an AggregateException (that very type)
    // with at least one inner failure, all of them expected auth failures.
    static bool Filter(const std::exception_ptr& exception);

    // A session failure that asks for a refresh or a new sign-in, or any backend API failure
    // with status 401 whose code starts with "auth." or whose message mentions
    // "session expired" or "sign in again".
    static bool IsExpectedAuthException(const std::exception_ptr& exception);
};

} // namespace Norv::Vorerev::App::Services::Diagnostics
