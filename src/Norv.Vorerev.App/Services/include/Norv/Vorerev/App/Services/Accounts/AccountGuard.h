#pragma once

#include "Norv/Base/EventId.h"
#include "Norv/Base/ILogger.h"
#include "Norv/Vorerev/App/Services/Accounts/IAccountGuard.h"
#include "Norv/Vorerev/Engine/Host/IStrategyHost.h"
#include "Norv/Vorerev/State/Repositories/IOrdersRepository.h"
#include "Norv/Vorerev/State/Repositories/IStrategyInstanceAccountsRepository.h"
#include "Norv/Vorerev/State/Repositories/IStrategyInstancesRepository.h"

#include <memory>
#include <span>
#include <string_view>

namespace Norv::Vorerev::App::Services {

// Refuses to remove an account while a live instance is bound to it or while the ledger still
// holds open orders of it, and to disconnect it while a live instance is bound. An instance is
// live when the host runs it or its ledger orders may still be open at the broker; it is bound
// when its stored configuration names the account on a leg (C only while enabled) or a leg row
// links the two. What cannot be read about one instance counts as bound (fail-safe).
//
// Two meanings of "open" are kept apart:
// - exposure of an instance: the open order statuses every screen and guard shares (any but
//   "Closed" and "OpenFailed"), so "CloseFailed" and "Unknown" count;
// - open orders of an account for removal: what the order store lists as open, which leaves
//   out "CloseFailed" and "Unknown".
//
// Stateless; evaluations are independent. Log events: 1 LogBlockedLive, 2 LogBlockedOpenOrders,
// 3 LogSnapshotUnreadable (Warning), 4 LogOrdersUnreadable (Warning).
class AccountGuard final : public IAccountGuard {
public:
    static constexpr std::string_view LiveBodyKey = "AccountDeleteBlockedLiveBody";
    static constexpr std::string_view OpenOrdersBodyKey = "AccountDeleteBlockedOpenOrdersBody";
    static constexpr std::string_view DisconnectBodyKey = "AccountDisconnectBlockedBody";

    static inline const Norv::Base::EventId BlockedLiveEvent{1, "LogBlockedLive"};
    static inline const Norv::Base::EventId BlockedOpenOrdersEvent{2, "LogBlockedOpenOrders"};
    static inline const Norv::Base::EventId SnapshotUnreadableEvent{3, "LogSnapshotUnreadable"};
    static inline const Norv::Base::EventId OrdersUnreadableEvent{4, "LogOrdersUnreadable"};

    // ArgumentNullException naming "bindings", "instances", "orders", "strategyHost" or "logger".
    AccountGuard(std::shared_ptr<State::Repositories::IStrategyInstanceAccountsRepository> bindings,
                 std::shared_ptr<State::Repositories::IStrategyInstancesRepository> instances,
                 std::shared_ptr<State::Repositories::IOrdersRepository> orders,
                 std::shared_ptr<Engine::IStrategyHost> strategyHost, std::shared_ptr<Norv::Base::ILogger> logger);

    // A cancellation, and a failure to list instances, leg rows or the account's open orders,
    // propagate: no decision is given.
    AccountGuardDecision EvaluateRemove(const Core::AccountId& accountId, std::stop_token token = {}) override;
    AccountGuardDecision EvaluateDisconnect(const Core::AccountId& accountId, std::stop_token token = {}) override;

    // Some order is in neither "Closed" nor "OpenFailed" (ordinal); false for none.
    static bool HasPotentialBrokerExposure(std::span<const State::Repositories::OrderRecord> orders);

private:
    bool HasLiveBinding(const Core::AccountId& accountId, std::stop_token token);
    bool IsRunning(const std::string& instanceId) const;

    const std::shared_ptr<State::Repositories::IStrategyInstanceAccountsRepository> m_bindings;
    const std::shared_ptr<State::Repositories::IStrategyInstancesRepository> m_instances;
    const std::shared_ptr<State::Repositories::IOrdersRepository> m_orders;
    const std::shared_ptr<Engine::IStrategyHost> m_strategyHost;
    const std::shared_ptr<Norv::Base::ILogger> m_logger;
};

} // namespace Norv::Vorerev::App::Services
