#pragma once

#include <exception>

namespace Norv::Base {

// Receiver of a stream of values: next item, error, completion.
template<class T>
class IObserver {
public:
    virtual ~IObserver() = default;
    virtual void OnNext(const T& value) = 0;
    virtual void OnError(std::exception_ptr error) = 0;
    virtual void OnCompleted() = 0;
};

} // namespace Norv::Base
