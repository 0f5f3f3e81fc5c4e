#pragma once

#include "Norv/Vorerev/Core/AccountId.h"

#include <memory>

namespace Norv::Vorerev::Platforms::Abstractions {

class IPlatformApi;

// Maps an account id to its platform object.
class IPlatformRegistry {
public:
    virtual ~IPlatformRegistry() = default;
    // nullptr when the registry has no object for the account.
    virtual std::shared_ptr<IPlatformApi> GetByAccount(const Core::AccountId& accountId) = 0;
};

} // namespace Norv::Vorerev::Platforms::Abstractions
