#pragma once

#include "Norv/Base/ThreadSignalStack.h"
#include <QMetaObject>
#include <QObject>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>

namespace Norv::Vorerev::App::ViewModels::Detail {

// Runs blocking work on a thread of its own and resumes the awaiting coroutine on its own
// thread's event loop with the result or the work's failure. For rare, long user actions
// (the updater's check and download), never for anything frequent.
template<class T>
class OffThread {
    struct State {
        std::function<T()> Work;
        std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> Value{};
        std::exception_ptr Error;
        QObject* Context = nullptr;
    };

public:
    explicit OffThread(std::function<T()> work) : m_state(std::make_shared<State>()) {
        m_state->Work = std::move(work);
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle) {
        m_state->Context = new QObject();
        std::thread([state = m_state, handle] {
            Norv::Base::SetThreadSignalStack();
            try {
                if constexpr (std::is_void_v<T>) {
                    state->Work();
                } else {
                    state->Value.emplace(state->Work());
                }
            } catch (...) {
                state->Error = std::current_exception();
            }
            QMetaObject::invokeMethod(
                state->Context,
                [state, handle] {
                    state->Context->deleteLater();
                    handle.resume();
                },
                Qt::QueuedConnection);
        }).detach();
    }

    T await_resume() {
        if (m_state->Error) {
            std::rethrow_exception(m_state->Error);
        }
        if constexpr (!std::is_void_v<T>) {
            return std::move(*m_state->Value);
        }
    }

private:
    std::shared_ptr<State> m_state;
};

} // namespace Norv::Vorerev::App::ViewModels::Detail
