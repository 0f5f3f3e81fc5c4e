#pragma once

#include <optional>
#include <stop_token>

namespace Norv::Vorerev::Platforms::Abstractions {

// The pull side of an asynchronous stream: the consumer asks for one item at a time.
template<class T>
class IAsyncReader {
public:
    virtual ~IAsyncReader() = default;
    // Blocks until the next item; nullopt once the stream has ended. OperationCanceledException
    // when the token asks to stop; a failure of the producer is rethrown here.
    virtual std::optional<T> Read(std::stop_token token) = 0;
};

} // namespace Norv::Vorerev::Platforms::Abstractions
