/*
 * Accepts a subscriber as an observer object or as plain functions; the function form wraps them
 * in a LambdaObserver and goes through the same virtual Subscribe.
 */
#pragma once

#include "Norv/Base/IObserver.h"
#include "Norv/Base/LambdaObserver.h"
#include "Norv/Base/Subscription.h"

#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace Norv::Base {

template<class T>
class IObservable {
public:
    virtual ~IObservable() = default;

    // ArgumentNullException("observer") for an empty pointer.
    virtual Subscription Subscribe(std::shared_ptr<IObserver<T>> observer) = 0;

    Subscription Subscribe(std::function<void(const T&)> onNext,
                           std::function<void(std::exception_ptr)> onError = {},
                           std::function<void()> onCompleted = {}) {
        // The cast gives the virtual overload's exact parameter type, so the call goes there and
        // not back into this one.
        return Subscribe(std::static_pointer_cast<IObserver<T>>(std::make_shared<LambdaObserver<T>>(
            std::move(onNext), std::move(onError), std::move(onCompleted))));
    }
};

} // namespace Norv::Base
