#pragma once

#include "Norv/Base/Gate.h"
#include "Norv/Vorerev/Core/AccountId.h"
#include "Norv/Vorerev/Platforms/Abstractions/IPlatformRegistry.h"

#include <memory>
#include <unordered_map>

namespace Norv::Vorerev::Platforms::Abstractions {

// The registry the container provides by default. It is created empty and has no way to add an
// entry, so it answers nullptr for every account; running instances use registries of their own.
class PlatformRegistry final : public IPlatformRegistry {
public:
    PlatformRegistry() = default;

    // Lookups are serialised by the registry's one-permit gate, waited on without limit.
    std::shared_ptr<IPlatformApi> GetByAccount(const Core::AccountId& accountId) override;

private:
    Base::Gate m_gate;
    std::unordered_map<Core::AccountId, std::shared_ptr<IPlatformApi>> m_platforms;
};

} // namespace Norv::Vorerev::Platforms::Abstractions
