#pragma once

namespace Norv::Base {

// An object with an explicit release step that must run before destruction (stop a loop,
// flush a queue, close connections). The service container calls it on the singletons it
// created, in reverse order of creation. Dispose blocks until the release is done.
class IDisposable {
public:
    virtual ~IDisposable() = default;
    virtual void Dispose() = 0;
};

} // namespace Norv::Base
