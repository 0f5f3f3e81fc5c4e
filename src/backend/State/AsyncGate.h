#pragma once

#include "Http/ThreadPoster.h"

#include "Norv/Base/Exceptions.h"

#include <QCoro/QCoroTask>

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

namespace Norv::Vorerev::Auth::Detail {

// A one-permit lock for coroutines: a waiter is suspended, never blocks its thread, and is
// resumed on its own thread's event loop when the permit comes to it. Waiters get the permit in
// arrival order; a waiter whose token stops leaves the line with OperationCanceledException.
// Usable from any thread that runs a Qt event loop. Not reentrant.
class AsyncGate {
public:
    // Releases the permit on destruction. Move-only.
    class Lease {
    public:
        Lease() noexcept = default;
        explicit Lease(AsyncGate* gate) noexcept : m_gate(gate) {}
        Lease(Lease&& other) noexcept : m_gate(other.m_gate) { other.m_gate = nullptr; }
        Lease& operator=(Lease&& other) noexcept {
            if (this != &other) {
                Release();
                m_gate = other.m_gate;
                other.m_gate = nullptr;
            }
            return *this;
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease() { Release(); }

        void Release() noexcept {
            if (m_gate != nullptr) {
                m_gate->Unlock();
                m_gate = nullptr;
            }
        }

    private:
        AsyncGate* m_gate = nullptr;
    };

    AsyncGate() = default;
    AsyncGate(const AsyncGate&) = delete;
    AsyncGate& operator=(const AsyncGate&) = delete;

    QCoro::Task<Lease> LockAsync(std::stop_token token) {
        Norv::Base::ThrowIfCancellationRequested(token);
        Awaiter awaiter(*this, token);
        co_await awaiter;
        co_return Lease(this);
    }

    bool IsHeld() const {
        std::lock_guard guard(m_mutex);
        return m_held;
    }

    std::size_t WaitingCount() const {
        std::lock_guard guard(m_mutex);
        return m_waiters.size();
    }

private:
    enum class WaitStatus { Waiting, Granted, Canceled };

    struct Waiter {
        Http::Detail::ThreadPoster Poster;
        std::coroutine_handle<> Handle;
        WaitStatus Status = WaitStatus::Waiting;

        void Resume() {
            auto handle = Handle;
            Poster.Post([handle] { handle.resume(); });
        }
    };

    class Awaiter {
    public:
        Awaiter(AsyncGate& gate, std::stop_token token) : m_gate(&gate), m_token(std::move(token)) {}

        bool await_ready() { return m_gate->TryTake(); }

        bool await_suspend(std::coroutine_handle<> handle) {
            m_waiter = std::make_shared<Waiter>();
            m_waiter->Handle = handle;
            if (!m_gate->Enqueue(m_waiter)) {
                return false;  // the permit came free meanwhile and is ours
            }
            // Registered after queueing: a token stopped already cancels at once, still through
            // the event loop.
            auto gate = m_gate;
            auto waiter = m_waiter;
            m_stop = std::make_shared<std::stop_callback<std::function<void()>>>(
                m_token, std::function<void()>([gate, waiter] { gate->Cancel(waiter); }));
            return true;
        }

        void await_resume() {
            m_stop.reset();
            if (!m_waiter) {
                return;
            }
            m_waiter->Poster.Close();
            std::unique_lock guard(m_gate->m_mutex);
            if (m_waiter->Status == WaitStatus::Canceled) {
                guard.unlock();
                throw Norv::Base::OperationCanceledException();
            }
        }

    private:
        AsyncGate* m_gate;
        std::stop_token m_token;
        std::shared_ptr<Waiter> m_waiter;
        std::shared_ptr<std::stop_callback<std::function<void()>>> m_stop;
    };

    bool TryTake() {
        std::lock_guard guard(m_mutex);
        if (m_held) {
            return false;
        }
        m_held = true;
        return true;
    }

    // False when the permit was free: it is then taken for the caller.
    bool Enqueue(const std::shared_ptr<Waiter>& waiter) {
        std::lock_guard guard(m_mutex);
        if (!m_held) {
            m_held = true;
            waiter->Status = WaitStatus::Granted;
            return false;
        }
        m_waiters.push_back(waiter);
        return true;
    }

    void Cancel(const std::shared_ptr<Waiter>& waiter) {
        {
            std::lock_guard guard(m_mutex);
            if (waiter->Status != WaitStatus::Waiting) {
                return;
            }
            waiter->Status = WaitStatus::Canceled;
            std::erase(m_waiters, waiter);
        }
        waiter->Resume();
    }

    void Unlock() noexcept {
        std::shared_ptr<Waiter> next;
        {
            std::lock_guard guard(m_mutex);
            if (m_waiters.empty()) {
                m_held = false;
                return;
            }
            next = std::move(m_waiters.front());
            m_waiters.pop_front();
            next->Status = WaitStatus::Granted;  // the permit passes on without being free
        }
        next->Resume();
    }

    mutable std::mutex m_mutex;
    bool m_held = false;
    std::deque<std::shared_ptr<Waiter>> m_waiters;
};

} // namespace Norv::Vorerev::Auth::Detail
