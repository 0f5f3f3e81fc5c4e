/*
 * Finds an account's platform object while holding the registry's gate; an unknown id gives null,
 * and the returned shared pointer outlives the lease.
 */
#include "Norv/Vorerev/Platforms/Abstractions/PlatformRegistry.h"

#include "Norv/Vorerev/Platforms/Abstractions/IPlatformApi.h"

namespace Norv::Vorerev::Platforms::Abstractions {

std::shared_ptr<IPlatformApi> PlatformRegistry::GetByAccount(const Core::AccountId& accountId) {
    const Base::GateLease lease = m_gate.Acquire();
    const auto it = m_platforms.find(accountId);
    return it == m_platforms.end() ? nullptr : it->second;
}

} // namespace Norv::Vorerev::Platforms::Abstractions
