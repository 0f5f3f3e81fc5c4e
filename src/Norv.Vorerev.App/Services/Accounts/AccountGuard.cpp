/*
 * Decides whether an account may be removed or disconnected while strategy instances or open
 * orders may still depend on it. Both evaluations ask HasLiveBinding, which looks first at the
 * configurations of active instances and then at the stored binding rows; a remove also needs an
 * order ledger with nothing open for the account. Data that cannot be read counts towards
 * refusing. Nothing is cached: each call reads the repositories and the strategy host again, so a
 * decision describes only the moment it was made.
 */
#include "Norv/Vorerev/App/Services/Accounts/AccountGuard.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"
#include "Norv/Vorerev/Engine/Deciders/OrderStatus.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfigJson.h"
#include "Norv/Vorerev/State/Repositories/LayeredLifecycle.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace Norv::Vorerev::App::Services {

using Norv::Base::OperationCanceledException;
using Norv::Base::Required;
using State::Repositories::OrderRecord;

namespace {


// Legs A and B count whenever they are present, leg C only while enabled: a disabled C that names
// the account does not bind it.
bool NamesAccount(const Engine::HedgingConfig& config, const std::string& account) {
    if (!config.Accounts) {
        return false;
    }
    const auto& legs = *config.Accounts;
    if (legs.A && legs.A->AccountInstanceId == account) return true;
    if (legs.B && legs.B->AccountInstanceId == account) return true;
    return legs.C && legs.C->Enabled && legs.C->AccountInstanceId == account;
}

} // namespace

// One shared instance, built on first use; the evaluations return copies of it.
const AccountGuardDecision& AccountGuardDecision::AllowedDecision() noexcept {
    static const AccountGuardDecision allowed{true, std::nullopt};
    return allowed;
}

std::string AccountGuardDecision::ToString() const {
    return Core::RecordPrinter("AccountGuardDecision").Add("Allowed", Allowed).Add("ReasonKey", ReasonKey).Finish();
}

AccountGuard::AccountGuard(std::shared_ptr<State::Repositories::IStrategyInstanceAccountsRepository> bindings,
                           std::shared_ptr<State::Repositories::IStrategyInstancesRepository> instances,
                           std::shared_ptr<State::Repositories::IOrdersRepository> orders,
                           std::shared_ptr<Engine::IStrategyHost> strategyHost,
                           std::shared_ptr<Norv::Base::ILogger> logger)
    : m_bindings(Required(std::move(bindings), "bindings")),
      m_instances(Required(std::move(instances), "instances")),
      m_orders(Required(std::move(orders), "orders")),
      m_strategyHost(Required(std::move(strategyHost), "strategyHost")),
      m_logger(Required(std::move(logger), "logger")) {}

// The live binding is tested first, so an account that is both bound and has open orders is
// refused with LiveBodyKey.
AccountGuardDecision AccountGuard::EvaluateRemove(const Core::AccountId& accountId, std::stop_token token) {
    const std::string account = accountId.ToString();
    if (HasLiveBinding(accountId, token)) {
        m_logger->LogInformation(BlockedLiveEvent, "Account guard blocked {Action} of {AccountId}: a live instance is still bound.",
                                 "remove", account);
        return AccountGuardDecision::Refused(std::string(LiveBodyKey));
    }
    // Orders are looked up by account, whatever instance they belong to, so an open order refuses
    // the remove even when no live instance is bound. A disconnect skips this check.
    const auto open = m_orders->ListOpenByAccount(accountId, token);
    if (!open.empty()) {
        m_logger->LogInformation(BlockedOpenOrdersEvent,
                                 "Account guard blocked remove of {AccountId}: {OpenCount} open order(s) still in the ledger.",
                                 account, static_cast<std::int64_t>(open.size()));
        return AccountGuardDecision::Refused(std::string(OpenOrdersBodyKey));
    }
    return AccountGuardDecision::AllowedDecision();
}

AccountGuardDecision AccountGuard::EvaluateDisconnect(const Core::AccountId& accountId, std::stop_token token) {
    if (HasLiveBinding(accountId, token)) {
        m_logger->LogInformation(BlockedLiveEvent, "Account guard blocked {Action} of {AccountId}: a live instance is still bound.",
                                 "disconnect", accountId.ToString());
        return AccountGuardDecision::Refused(std::string(DisconnectBodyKey));
    }
    return AccountGuardDecision::AllowedDecision();
}

// One order with an open status is enough; an empty list gives false.
bool AccountGuard::HasPotentialBrokerExposure(std::span<const OrderRecord> orders) {
    return std::any_of(orders.begin(), orders.end(),
                       [](const OrderRecord& order) { return Engine::IsOpenOrderStatus(order.Status); });
}

// The host reports one current instance. It may have none by the time of the second call, hence
// the test of current.
bool AccountGuard::IsRunning(const std::string& instanceId) const {
    if (!m_strategyHost->IsRunning()) {
        return false;
    }
    const auto current = m_strategyHost->CurrentInstanceInfo();
    return current && current->InstanceId == instanceId;
}

// True when a live instance uses the account. An instance matters if the host is running it or if
// it may still have open orders; a stopped instance whose orders are all closed binds nothing. The
// second pass finds instances tied to the account by a binding row although their configuration
// does not name it.
bool AccountGuard::HasLiveBinding(const Core::AccountId& accountId, std::stop_token token) {
    const std::string account = accountId.ToString();
    const auto readOrders = [&](const std::string& instanceId) -> std::optional<std::vector<OrderRecord>> {
        try {
            return m_orders->ListByInstance(instanceId, token);
        } catch (const OperationCanceledException&) {
            // Rethrown so that a cancelled check reaches the caller as a cancellation; the handler
            // below would turn it into unreadable orders.
            throw;
        } catch (...) {
            m_logger->LogWarning(OrdersUnreadableEvent, std::current_exception(),
                                 "Account guard: live instance {InstanceId} orders list unreadable while checking account "
                                 "{AccountId}; treating as bound (block) — fail-safe.",
                                 instanceId, account);
            // Kept apart from an empty list: empty means no open orders, no value means it is
            // unknown.
            return std::nullopt;
        }
    };

    // Pass 1: what the live instances' configurations name.
    for (const auto& instance : m_instances->ListActive(token)) {
        if (State::Repositories::IsEndedLifecycle(instance.Lifecycle)) {
            continue;
        }
        if (!IsRunning(instance.Id)) {
            const auto orders = readOrders(instance.Id);
            // Only a list that was read and holds no open order skips the instance. Unreadable
            // orders go on to the configuration check.
            if (orders && !HasPotentialBrokerExposure(*orders)) {
                continue;
            }
        }
        std::optional<Engine::HedgingConfig> config;
        try {
            // Just ConfigJsonException is handled here; other exceptions leave the method and no
            // decision is made.
            config = Engine::HedgingConfigJson::DeserializeConfig(instance.ConfigSnapshotJson);
        } catch (const Engine::ConfigJsonException&) {
            m_logger->LogWarning(SnapshotUnreadableEvent, std::current_exception(),
                                 "Account guard: live instance {InstanceId} config snapshot unreadable while checking "
                                 "account {AccountId}; treating as bound (block) — fail-safe.",
                                 instance.Id, account);
            return true;
        }
        // A snapshot that parses to nothing is treated like a malformed one: the account might be
        // named in it, so the answer is true.
        if (!config) {
            m_logger->LogWarning(SnapshotUnreadableEvent,
                                 "Account guard: live instance {InstanceId} config snapshot unreadable while checking "
                                 "account {AccountId}; treating as bound (block) — fail-safe.",
                                 instance.Id, account);
            return true;
        }
        if (NamesAccount(*config, account)) {
            return true;
        }
    }

    // Pass 2: the instance-leg rows, each instance once.
    std::set<std::string> seen;
    for (const auto& binding : m_bindings->ListByAccount(accountId, token)) {
        // An instance can have several rows for one account. With rows S1, S1, S2 the second S1 is
        // skipped, and its orders are read once.
        if (!seen.insert(binding.StrategyInstanceId).second) {
            continue;
        }
        const auto instance = m_instances->GetById(binding.StrategyInstanceId, token);
        // A row whose instance is gone or has ended does not hold the account.
        if (!instance || State::Repositories::IsEndedLifecycle(instance->Lifecycle)) {
            continue;
        }
        if (IsRunning(instance->Id)) {
            return true;
        }
        const auto orders = readOrders(instance->Id);
        // Unlike in the first pass, unreadable orders are enough here, because the row already
        // ties the instance to the account.
        if (!orders || HasPotentialBrokerExposure(*orders)) {
            return true;
        }
    }
    return false;
}

} // namespace Norv::Vorerev::App::Services
