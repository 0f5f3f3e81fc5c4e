#pragma once

#include "Norv/Vorerev/Core/AccountId.h"
#include "Norv/Vorerev/Platforms/Abstractions/IPlatformApi.h"
#include "Norv/Vorerev/Platforms/Abstractions/IPlatformRegistry.h"

#include <memory>
#include <unordered_map>

namespace Norv::Vorerev::Engine {

// A registry over one fixed map, so an instance's orders can reach only its own accounts.
class StaticPlatformRegistry final : public Platforms::Abstractions::IPlatformRegistry {
public:
    using AccountMap = std::unordered_map<Core::AccountId, std::shared_ptr<Platforms::Abstractions::IPlatformApi>>;

    explicit StaticPlatformRegistry(AccountMap platforms) : m_platforms(std::move(platforms)) {}

    // The map's entry, or nullptr.
    std::shared_ptr<Platforms::Abstractions::IPlatformApi> GetByAccount(const Core::AccountId& accountId) override {
        auto it = m_platforms.find(accountId);
        return it == m_platforms.end() ? nullptr : it->second;
    }

private:
    const AccountMap m_platforms;
};

} // namespace Norv::Vorerev::Engine
