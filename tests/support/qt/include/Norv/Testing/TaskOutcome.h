#pragma once

// A coroutine task started now whose end a test waits for (by running the event loop or its UI
// queue) and then reads: its value, or what it threw.

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace Norv::Testing {

template<class T>
struct Outcome {
    bool Done = false;
    std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> Value;
    std::exception_ptr Error;

    template<class E>
    bool FailedWith() const {
        if (!Error) {
            return false;
        }
        try {
            std::rethrow_exception(Error);
        } catch (const E&) {
            return true;
        } catch (...) {
            return false;
        }
    }
};

template<class T>
QCoro::Task<void> Observe(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome->Value.emplace();
        } else {
            outcome->Value.emplace(co_await std::move(task));
        }
    } catch (...) {
        outcome->Error = std::current_exception();
    }
    outcome->Done = true;
}

// Keep the returned handle alive as long as the task may run.
template<class T>
struct Running {
    std::shared_ptr<Outcome<T>> Result = std::make_shared<Outcome<T>>();
    std::optional<QCoro::Task<void>> Driver;
};

template<class T>
Running<T> Start(QCoro::Task<T> task) {
    Running<T> running;
    running.Driver.emplace(Observe<T>(std::move(task), running.Result));
    return running;
}

} // namespace Norv::Testing
