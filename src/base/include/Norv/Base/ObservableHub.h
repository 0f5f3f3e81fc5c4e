#pragma once

#include "Norv/Base/EventId.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ILogger.h"
#include "Norv/Base/IObservable.h"
#include "Norv/Base/IObserver.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Base/Subscription.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace Norv::Base {

// Thread-safe publish/subscribe hub. The observer list is copied under the gate and notified
// outside it, on the publishing thread, in subscription order; so an observer may subscribe
// or unsubscribe (itself too) from inside a notification. No replay; no completed state:
// Complete notifies and removes the current observers, and later subscribers are served again.
// An observer that throws is logged and the others still receive the value.
template<class T>
class ObservableHub : public IObservable<T> {
public:
    using IObservable<T>::Subscribe;

    explicit ObservableHub(std::shared_ptr<ILogger> logger = nullptr)
        : m_state(std::make_shared<State>()), m_logger(logger ? std::move(logger) : NullLogger()) {}

    ObservableHub(const ObservableHub&) = delete;
    ObservableHub& operator=(const ObservableHub&) = delete;

    // The same observer may be added more than once; each entry receives every value.
    Subscription Subscribe(std::shared_ptr<IObserver<T>> observer) override {
        if (!observer) {
            throw ArgumentNullException("observer");
        }
        {
            std::lock_guard lock(m_state->Gate);
            m_state->Observers.push_back(observer);
        }
        return Subscription([weak = std::weak_ptr<State>(m_state), observer = std::move(observer)]() mutable {
            if (auto state = weak.lock()) {
                State::Remove(*state, observer);
            }
            observer.reset();
        });
    }

    void Publish(const T& value) {
        for (const auto& observer : Snapshot(false)) {
            try {
                observer->OnNext(value);
            } catch (...) {
                ReportObserverFailure("OnNext");
            }
        }
    }

    // Delivers completion to the current observers and removes them.
    void Complete() {
        for (const auto& observer : Snapshot(true)) {
            try {
                observer->OnCompleted();
            } catch (...) {
                ReportObserverFailure("OnCompleted");
            }
        }
    }

    // Delivers the error to the current observers and removes them.
    void Error(std::exception_ptr error) {
        for (const auto& observer : Snapshot(true)) {
            try {
                observer->OnError(error);
            } catch (...) {
                ReportObserverFailure("OnError");
            }
        }
    }

    // Removes the first entry of this observer; nothing happens when it is absent.
    void Unsubscribe(const std::shared_ptr<IObserver<T>>& observer) { State::Remove(*m_state, observer); }

    std::size_t ObserverCount() const {
        std::lock_guard lock(m_state->Gate);
        return m_state->Observers.size();
    }

private:
    struct State {
        std::mutex Gate;
        std::vector<std::shared_ptr<IObserver<T>>> Observers;

        static void Remove(State& state, const std::shared_ptr<IObserver<T>>& observer) {
            std::shared_ptr<IObserver<T>> removed;  // released outside the gate
            std::lock_guard lock(state.Gate);
            auto it = std::find(state.Observers.begin(), state.Observers.end(), observer);
            if (it != state.Observers.end()) {
                removed = std::move(*it);
                state.Observers.erase(it);
            }
        }
    };

    std::vector<std::shared_ptr<IObserver<T>>> Snapshot(bool clear) {
        std::lock_guard lock(m_state->Gate);
        if (clear) {
            return std::exchange(m_state->Observers, {});
        }
        return m_state->Observers;
    }

    void ReportObserverFailure(const char* notification) noexcept {
        try {
            m_logger->LogError(EventId{1, "ObserverFailed"}, std::current_exception(),
                               "Observer failed in {Notification}; delivery goes on to the other observers.",
                               notification);
        } catch (...) {
        }
    }

    std::shared_ptr<State> m_state;
    std::shared_ptr<ILogger> m_logger;
};

} // namespace Norv::Base
