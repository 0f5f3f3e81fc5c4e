#pragma once

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ITimeProvider.h"

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace Norv::Base {

enum class CompletionState { Pending, Resolved, Faulted, Cancelled };

// A result that someone resolves later: with a value, an exception, or as cancelled. The first
// TrySet* wins. Continuations run once it completes, always after the completion's lock is
// released: on the resolving thread, or at once on the registering thread when already done.
// Hold it in a std::shared_ptr when it crosses threads.
template<class T>
class Completion {
    using Storage = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

public:
    Completion() = default;
    Completion(const Completion&) = delete;
    Completion& operator=(const Completion&) = delete;

    template<class U = T>
        requires(!std::is_void_v<U>)
    bool TrySetResult(U value) {
        return Finish(CompletionState::Resolved, [&] { m_value.emplace(std::move(value)); });
    }

    template<class U = T>
        requires std::is_void_v<U>
    bool TrySetResult() {
        return Finish(CompletionState::Resolved, [&] { m_value.emplace(); });
    }

    bool TrySetException(std::exception_ptr exception) {
        if (!exception) {
            throw ArgumentNullException("exception");
        }
        return Finish(CompletionState::Faulted, [&] { m_exception = std::move(exception); });
    }

    bool TrySetCanceled() {
        return Finish(CompletionState::Cancelled, [] {});
    }

    CompletionState State() const {
        std::lock_guard guard(m_mutex);
        return m_state;
    }

    bool IsCompleted() const { return State() != CompletionState::Pending; }

    // Blocks until completed, then gives the value or rethrows the fault
    // (OperationCanceledException when cancelled). A stop of the token ends only this wait
    // with OperationCanceledException; the completion stays as it is.
    T Wait(std::stop_token token = {}) const {
        std::unique_lock lock(m_mutex);
        if (!m_condition.wait(lock, token, [&] { return m_state != CompletionState::Pending; })) {
            throw OperationCanceledException();
        }
        return ResultLocked();
    }

    // Waits at most the timeout on the clock: false when it passes first, true when completed
    // (then Wait() returns at once). OperationCanceledException when the token stops the wait.
    bool WaitFor(const ITimeProvider& clock, TimeSpan timeout, std::stop_token token = {}) const {
        std::unique_lock lock(m_mutex);
        return clock.WaitUntil(lock, m_condition, timeout, std::move(token),
                               [&] { return m_state != CompletionState::Pending; });
    }

    // Runs the continuation once completed; inline when already completed.
    void OnCompleted(std::function<void()> continuation) {
        if (!continuation) {
            throw ArgumentNullException("continuation");
        }
        {
            std::lock_guard guard(m_mutex);
            if (m_state == CompletionState::Pending) {
                m_continuations.push_back(std::move(continuation));
                return;
            }
        }
        continuation();
    }

private:
    template<class Apply>
    bool Finish(CompletionState state, Apply apply) {
        std::vector<std::function<void()>> continuations;
        {
            std::lock_guard guard(m_mutex);
            if (m_state != CompletionState::Pending) {
                return false;
            }
            apply();
            m_state = state;
            continuations.swap(m_continuations);
        }
        m_condition.notify_all();
        // One failing continuation must not keep the others from running; the first failure
        // reaches the resolver afterwards.
        std::exception_ptr firstFailure;
        for (auto& continuation : continuations) {
            try {
                continuation();
            } catch (...) {
                if (!firstFailure) {
                    firstFailure = std::current_exception();
                }
            }
        }
        if (firstFailure) {
            std::rethrow_exception(firstFailure);
        }
        return true;
    }

    T ResultLocked() const {
        switch (m_state) {
        case CompletionState::Faulted:
            std::rethrow_exception(m_exception);
        case CompletionState::Cancelled:
            throw OperationCanceledException();
        default:
            break;
        }
        if constexpr (!std::is_void_v<T>) {
            return *m_value;
        }
    }

    mutable std::mutex m_mutex;
    mutable std::condition_variable_any m_condition;
    CompletionState m_state = CompletionState::Pending;
    std::optional<Storage> m_value;
    std::exception_ptr m_exception;
    std::vector<std::function<void()>> m_continuations;
};

} // namespace Norv::Base
