#pragma once

#include <QCoro/QCoroTask>

namespace Norv::Vorerev::App {

// An object released by an asynchronous step that its owner waits for before destroying it.
class IAsyncDisposable {
public:
    virtual ~IAsyncDisposable() = default;

    // A second and every later call completes at once.
    virtual QCoro::Task<void> DisposeAsync() = 0;
};

} // namespace Norv::Vorerev::App
