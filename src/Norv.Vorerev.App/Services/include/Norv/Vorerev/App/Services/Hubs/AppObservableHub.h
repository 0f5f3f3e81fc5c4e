#pragma once

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/IObservable.h"
#include "Norv/Base/IObserver.h"
#include "Norv/Base/Subscription.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace Norv::Vorerev::App::Services {

namespace Detail {
std::atomic<std::int64_t>& LiveSubscriptions() noexcept;
} // namespace Detail

// Subscriptions made on any hub of any value type and not yet ended; read by the
// subscription monitor.
std::int64_t LiveSubscriptionCount() noexcept;

// The application services' publish/subscribe hub. Observers are called one after another on
// the publishing thread, in subscription order, outside the gate, so an observer may subscribe,
// unsubscribe or publish on the same hub. Membership is taken from a copy made when a publish
// starts. Unlike the base hub it catches nothing: an observer's failure reaches the publisher
// and the observers after it miss that value, and it has no completion or error path, so
// nothing ever clears its observers.
template<class T>
class AppObservableHub final : public Norv::Base::IObservable<T> {
public:
    using Norv::Base::IObservable<T>::Subscribe;

    AppObservableHub() : m_state(std::make_shared<State>()) {}
    AppObservableHub(const AppObservableHub&) = delete;
    AppObservableHub& operator=(const AppObservableHub&) = delete;

    // The same observer may be added more than once; each entry receives every value. The
    // handle ends this subscription once, however often and from however many threads it is
    // disposed; it may outlive the hub.
    Norv::Base::Subscription Subscribe(std::shared_ptr<Norv::Base::IObserver<T>> observer) override {
        if (!observer) {
            throw Norv::Base::ArgumentNullException("observer");
        }
        {
            std::lock_guard lock(m_state->Gate);
            m_state->Observers.push_back(observer);
        }
        Detail::LiveSubscriptions().fetch_add(1, std::memory_order_relaxed);
        return Norv::Base::Subscription(
            [weak = std::weak_ptr<State>(m_state), observer = std::move(observer)]() mutable {
                if (auto state = weak.lock()) {
                    State::RemoveFirst(*state, observer);
                }
                observer.reset();
                Detail::LiveSubscriptions().fetch_sub(1, std::memory_order_relaxed);
            });
    }

    void Publish(const T& value) {
        std::vector<std::shared_ptr<Norv::Base::IObserver<T>>> copy;
        {
            std::lock_guard lock(m_state->Gate);
            copy = m_state->Observers;
        }
        for (const auto& observer : copy) {
            observer->OnNext(value);
        }
    }

    // Publishes value; when an observer fails, hands recall to every observer that was handed
    // value (the failing one included, in the same order), so none keeps what the publisher is
    // about to take back, then rethrows that failure. A failure during the recall is dropped so
    // that the rest still hear it.
    void PublishOrRecall(const T& value, const T& recall) {
        std::vector<std::shared_ptr<Norv::Base::IObserver<T>>> copy;
        {
            std::lock_guard lock(m_state->Gate);
            copy = m_state->Observers;
        }
        std::size_t handed = 0;
        try {
            for (; handed < copy.size(); ++handed) {
                copy[handed]->OnNext(value);
            }
        } catch (...) {
            const auto failure = std::current_exception();
            for (std::size_t i = 0; i <= handed && i < copy.size(); ++i) {
                try {
                    copy[i]->OnNext(recall);
                } catch (...) {
                }
            }
            std::rethrow_exception(failure);
        }
    }

private:
    struct State {
        std::mutex Gate;
        std::vector<std::shared_ptr<Norv::Base::IObserver<T>>> Observers;

        static void RemoveFirst(State& state, const std::shared_ptr<Norv::Base::IObserver<T>>& observer) {
            std::shared_ptr<Norv::Base::IObserver<T>> removed; // released outside the gate
            std::lock_guard lock(state.Gate);
            const auto it = std::find(state.Observers.begin(), state.Observers.end(), observer);
            if (it != state.Observers.end()) {
                removed = std::move(*it);
                state.Observers.erase(it);
            }
        }
    };

    std::shared_ptr<State> m_state;
};

} // namespace Norv::Vorerev::App::Services
