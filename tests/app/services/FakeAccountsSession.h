/*
 * Keeps accounts and account records in two vectors behind one mutex, next to a hub that carries
 * account events. A test drives it through the Hold, Add, Announce and Remove calls, while the
 * service under test sees it through IGlobalSession, reading snapshots and subscribing to the hub.
 * Lists are changed first and events published afterwards, with the mutex released. Strategy
 * getters answer null, and the remaining commands throw unless a preview failure has been set.
 */
#pragma once

// A trading session that only holds platform objects and announces their coming and going;
// everything about strategies is refused. For services that only follow the session's accounts.

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/Services/Hubs/AppObservableHub.h"
#include "Norv/Vorerev/App/Services/Session/IGlobalSession.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace Norv::SessionTesting {

class FakeAccountsSession final : public Vorerev::App::Services::IGlobalSession {
public:

    // Holds the account without announcing it.
    void Hold(PlatformPtr platform) {
        std::lock_guard lock(m_mutex);
        m_accounts.push_back(std::move(platform));
    }
    // Holds the account, then announces it as the session does after an add.
    void Add(PlatformPtr platform) {
        // Passes a copy, because the pointer is needed again for the event. Holding comes first so
        // that the account is already listed when subscribers hear of it.
        Hold(platform);
        m_changed.Publish(Vorerev::Platforms::Abstractions::AccountsChangedEvent::Added{std::move(platform)});
    }
    // Announces an addition of an account it already holds.
    void AnnounceAdded(PlatformPtr platform) {
        // Leaves the list alone and does not check it, so call Hold first if subscribers will look
        // the account up.
        m_changed.Publish(Vorerev::Platforms::Abstractions::AccountsChangedEvent::Added{std::move(platform)});
    }
    // Drops every entry with this id, so an account held twice disappears in one call with a
    // single Removed event. The event goes out even if nothing matched.
    void Remove(const Vorerev::Core::AccountId& id) {
        {
            // The inner scope frees the mutex before publishing; it is not recursive, so a handler
            // calling Accounts() from within Publish would otherwise lock it twice.
            std::lock_guard lock(m_mutex);
            std::erase_if(m_accounts, [&](const PlatformPtr& p) { return p->AccountId() == id; });
        }
        m_changed.Publish(Vorerev::Platforms::Abstractions::AccountsChangedEvent::Removed{id});
    }

    // Returns a copy, so callers can iterate without the lock and later additions or removals
    // don't disturb them.
    std::vector<PlatformPtr> Accounts() const override {
        std::lock_guard lock(m_mutex);
        return m_accounts;
    }
    // Gives the first match in the order held, or null for an unknown id.
    PlatformPtr GetAccountApi(const Vorerev::Core::AccountId& accountId) const override {
        std::lock_guard lock(m_mutex);
        for (const auto& p : m_accounts) {
            if (p->AccountId() == accountId) return p;
        }
        return nullptr;
    }
    Base::IObservable<Vorerev::Platforms::Abstractions::AccountsChangedEvent>& AccountsChanged() override {
        return m_changed;
    }

    // A bound account's record, as the ledger lists it (none unless held).
    void HoldRecord(Vorerev::State::Repositories::BrokerAccountRecord record) {
        // Records are independent of accounts: no event is published, and Remove leaves them in
        // place.
        std::lock_guard lock(m_mutex);
        m_records.push_back(std::move(record));
    }
    std::vector<Vorerev::State::Repositories::BrokerAccountRecord> AccountRecords() const override {
        std::lock_guard lock(m_mutex);
        return m_records;
    }
    void Initialize(std::stop_token) override {}
    void WaitForAutoConnect(std::stop_token) override {}
    void Reset(std::stop_token) override { Refuse(); }
    PlatformPtr AddAccount(const Vorerev::Core::AccountConfig&, std::string_view, std::stop_token) override {
        Refuse();
    }
    void RemoveAccount(const Vorerev::Core::AccountId&, std::stop_token) override { Refuse(); }
    bool RequestUiDisconnect(const Vorerev::Core::AccountId&, std::stop_token) override { Refuse(); }
    // Every test connection then fails with this error; without one it is refused.
    void FailPreviewsWith(std::exception_ptr error) {
        // The error stays set for all later previews; passing a null pointer brings back the
        // refusal.
        std::lock_guard lock(m_mutex);
        m_previewFailure = std::move(error);
    }
    Vorerev::App::Services::AccountPreviewResult TryConnectPreview(const Vorerev::Core::AccountConfig&,
                                                                   std::string_view, std::stop_token) override {
        // Copied under the lock and rethrown outside it.
        std::exception_ptr failure;
        {
            std::lock_guard lock(m_mutex);
            failure = m_previewFailure;
        }
        if (failure) std::rethrow_exception(failure);
        Refuse();
    }
    std::string StartHedgingStrategy(const Vorerev::Engine::StartHedgingRequest&, std::stop_token) override {
        Refuse();
    }
    Vorerev::Engine::StopOutcome StopStrategy(Vorerev::Engine::StopReason, std::stop_token) override { Refuse(); }
    void DetachStrategy(std::stop_token) override { Refuse(); }
    Vorerev::Engine::ManualOpenResult ForceOpenManual(Vorerev::Engine::HedgingDirection, std::stop_token) override {
        Refuse();
    }
    Vorerev::Engine::ManualCloseResult ForceCloseManual(std::stop_token) override { Refuse(); }
    std::shared_ptr<const Vorerev::Engine::HedgingConfig> CurrentConfig() const override { return nullptr; }
    std::shared_ptr<Vorerev::Engine::IStrategyHost> StrategyHost() const override { return nullptr; }
    std::shared_ptr<Vorerev::Engine::IStrategyEvents> StrategyEvents() const override { return nullptr; }
    std::shared_ptr<Vorerev::App::Services::HedgingDefaultsProvider> HedgingDefaultsProvider() const override {
        return nullptr;
    }

private:
    // Being noreturn lets overrides with a return type end in this call without a return
    // statement.
    [[noreturn]] static void Refuse() {
        throw Base::InvalidOperationException("Not part of this fake session.");
    }

    // Guards the two vectors and the preview failure, but not the hub; mutable so const getters
    // can lock it.
    mutable std::mutex m_mutex;
    std::vector<Vorerev::State::Repositories::BrokerAccountRecord> m_records;
    std::vector<PlatformPtr> m_accounts;
    std::exception_ptr m_previewFailure;
    Vorerev::App::Services::AppObservableHub<Vorerev::Platforms::Abstractions::AccountsChangedEvent> m_changed;
};

} // namespace Norv::SessionTesting
