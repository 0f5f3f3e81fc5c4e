#pragma once

#include "Norv/Base/IObservable.h"
#include "Norv/Vorerev/App/Services/Session/AccountPreviewResult.h"
#include "Norv/Vorerev/Core/AccountConfig.h"
#include "Norv/Vorerev/Core/AccountId.h"
#include "Norv/Vorerev/Engine/Commands/IStrategyEvents.h"
#include "Norv/Vorerev/Engine/Commands/ManualCloseResult.h"
#include "Norv/Vorerev/Engine/Commands/ManualOpenResult.h"
#include "Norv/Vorerev/Engine/Commands/StartHedgingRequest.h"
#include "Norv/Vorerev/Engine/Commands/StopReason.h"
#include "Norv/Vorerev/Engine/Deciders/HedgingDirection.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfig.h"
#include "Norv/Vorerev/Engine/Host/IStrategyHost.h"
#include "Norv/Vorerev/Platforms/Abstractions/AccountsChangedEvent.h"
#include "Norv/Vorerev/Platforms/Abstractions/IPlatformApi.h"
#include "Norv/Vorerev/State/Repositories/BrokerAccountRecord.h"

#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::App::Services {

class HedgingDefaultsProvider;

// The local trading session of the signed-in user: the bound broker accounts (at most five),
// each with one live platform object, and the one audited gateway from the screens to the
// strategy host.
//
// Every operation that takes a stop token blocks its caller on I/O, the ledger, the host or a
// dialog: the screens call them off the UI thread. Observers of AccountsChanged are called on
// whichever thread changed the table and move to the UI thread themselves.
class IGlobalSession {
public:
    using PlatformPtr = std::shared_ptr<Platforms::Abstractions::IPlatformApi>;

    virtual ~IGlobalSession() = default;

    // ---- Accounts
    // Copies taken under the session's lock, in the order the accounts were loaded or added.
    virtual std::vector<PlatformPtr> Accounts() const = 0;
    virtual std::vector<State::Repositories::BrokerAccountRecord> AccountRecords() const = 0;

    // Stores the default template when it is missing, loads the enabled accounts and starts
    // connecting all of them in the background. Once per session (until Reset); a failed load
    // leaves nothing loaded and may be tried again.
    virtual void Initialize(std::stop_token token = {}) = 0;
    // Returns when the start-up connect of every loaded account has finished (successful or
    // not); at once when none runs. A stop ends only the wait (OperationCanceledException).
    virtual void WaitForAutoConnect(std::stop_token token = {}) = 0;
    // Detaches a running strategy, disconnects and disposes every account and announces each
    // removal; the session is empty and uninitialised afterwards. Nothing stored changes.
    virtual void Reset(std::stop_token token = {}) = 0;

    // Binds a new account and starts connecting it in the background; returns its platform
    // object at once. The password goes only to the vault. MaxAccountsReachedException,
    // DuplicateAccountException, ArgumentException ("config") for a server or login holding a
    // control character; a store, vault or factory failure after that is compensated and
    // propagated unchanged.
    virtual PlatformPtr AddAccount(const Core::AccountConfig& config, std::string_view password,
                                   std::stop_token token = {}) = 0;
    // Unless the account guard refuses (then a dialog tells why and nothing changes): takes the
    // account out, disconnects and disposes its platform object, disables its row, deletes its
    // password and announces the removal.
    virtual void RemoveAccount(const Core::AccountId& accountId, std::stop_token token = {}) = 0;
    // Disconnects a bound account at the user's request; it stays bound. False when the guard
    // refused (after its dialog) or the account is not bound.
    virtual bool RequestUiDisconnect(const Core::AccountId& accountId, std::stop_token token = {}) = 0;
    // Connects a throw-away platform object for an unsaved form and reads the account's
    // figures; stores, announces and audits nothing. Failures propagate.
    virtual AccountPreviewResult TryConnectPreview(const Core::AccountConfig& config, std::string_view password,
                                                   std::stop_token token = {}) = 0;
    // The bound account's platform object, or null (also for a blank id).
    virtual PlatformPtr GetAccountApi(const Core::AccountId& accountId) const = 0;

    // ---- Strategy
    // InvalidOperationException "A strategy is already running." while the host runs one.
    virtual std::string StartHedgingStrategy(const Engine::StartHedgingRequest& request, std::stop_token token = {}) = 0;
    // LeftToUser: the loop ended with a leg its closes could not reach still open; the instance
    // stays parked and needs the user, who must be told so.
    virtual Engine::StopOutcome StopStrategy(Engine::StopReason reason, std::stop_token token = {}) = 0;
    virtual void DetachStrategy(std::stop_token token = {}) = 0;
    virtual Engine::ManualOpenResult ForceOpenManual(Engine::HedgingDirection direction, std::stop_token token = {}) = 0;
    virtual Engine::ManualCloseResult ForceCloseManual(std::stop_token token = {}) = 0;

    // ---- Handed to the session's users
    // The configuration of the strategy this session last started; null once it was stopped or
    // detached through the session, and after a reset.
    virtual std::shared_ptr<const Engine::HedgingConfig> CurrentConfig() const = 0;
    virtual std::shared_ptr<Engine::IStrategyHost> StrategyHost() const = 0;
    virtual std::shared_ptr<Engine::IStrategyEvents> StrategyEvents() const = 0;
    virtual std::shared_ptr<Services::HedgingDefaultsProvider> HedgingDefaultsProvider() const = 0;

    // Added after an add, Removed after a remove and for every account after a reset; no
    // replay, no completion.
    virtual Norv::Base::IObservable<Platforms::Abstractions::AccountsChangedEvent>& AccountsChanged() = 0;
};

} // namespace Norv::Vorerev::App::Services
