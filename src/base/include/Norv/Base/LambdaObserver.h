/*
 * Lets plain callables stand in for a hand-written IObserver subclass: each notification runs its
 * callable synchronously, on the thread that delivers it.
 */
#pragma once

#include "Norv/Base/IObserver.h"

#include <exception>
#include <functional>
#include <utility>

namespace Norv::Base {

// Observer made of three callables; an empty callable ignores that notification.
template<class T>
class LambdaObserver final : public IObserver<T> {
public:
    LambdaObserver(std::function<void(const T&)> onNext,
                   std::function<void(std::exception_ptr)> onError,
                   std::function<void()> onCompleted)
        : m_onNext(std::move(onNext)), m_onError(std::move(onError)),
          m_onCompleted(std::move(onCompleted)) {}

    // No lock is held here, so notifications from several threads may run the callable
    // concurrently; whatever it throws reaches the publisher.
    void OnNext(const T& value) override {
        // Calling an empty std::function would throw std::bad_function_call.
        if (m_onNext) {
            m_onNext(value);
        }
    }
    void OnError(std::exception_ptr error) override {
        if (m_onError) {
            m_onError(std::move(error));
        }
    }
    // Records no end state, so a later OnNext would still be forwarded.
    void OnCompleted() override {
        if (m_onCompleted) {
            m_onCompleted();
        }
    }

private:
    std::function<void(const T&)> m_onNext;
    std::function<void(std::exception_ptr)> m_onError;
    std::function<void()> m_onCompleted;
};

} // namespace Norv::Base
