/*
 * Checks whether a stored strategy instance can go back under the engine's host, and hands it over
 * if so. Resume passes through a fixed row of gates: lifecycle, running host, contract version,
 * config snapshot, connected accounts, then a comparison of ledger and broker. A gate that fails
 * returns its own outcome, and from the version gate on it also refreshes the instance's row and
 * shows an alert. Brokers are queried only after the first five gates pass, and the ledger's
 * orders are corrected from those answers before the state is rebuilt. Cancellation leaves as an
 * exception and is not turned into an outcome.
 */
#include "Norv/Vorerev/App/Services/Instances/InstanceResumeCoordinator.h"

#include "Norv/Base/CompositeFormat.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/Text.h"
#include "Norv/Vorerev/Core/AccountId.h"
#include "Norv/Vorerev/Core/OrderId.h"
#include "Norv/Vorerev/Engine/Commands/ReattachHedgingRequest.h"
#include "Norv/Vorerev/Engine/Commands/StrategyContractVersion.h"
#include "Norv/Vorerev/Engine/Hedging/ConfigJsonException.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfigJson.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfigJsonCompatibility.h"
#include "Norv/Vorerev/Engine/Resume/BrokerOpenOrders.h"
#include "Norv/Vorerev/Engine/Resume/RuntimeStateReconstructor.h"
#include "Norv/Vorerev/Platforms/Abstractions/PlatformConnectionState.h"
#include "Norv/Vorerev/State/Repositories/LayeredLifecycle.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace Norv::Vorerev::App::Services {

using Engine::RecoveryClassification;
using Norv::Base::OperationCanceledException;
using Norv::Base::Required;
using Platforms::Abstractions::PlatformConnectionState;
using ViewModels::Dialogs::ModalAlertKind;
using ViewModels::Dialogs::ModalAlertRequest;

namespace {


// The null test comes first because an account may have no platform in the session; such an
// account counts as not connected.
bool IsConnected(const IGlobalSession::PlatformPtr& platform) {
    return platform && platform->State() == PlatformConnectionState::Connected;
}

} // namespace

// Each dependency goes through Required under its parameter name, and the methods below use the
// members without testing them for null.
InstanceResumeCoordinator::InstanceResumeCoordinator(
    std::shared_ptr<State::Repositories::IStrategyInstancesRepository> instances,
    std::shared_ptr<State::Repositories::IExecutionSetsRepository> executionSets,
    std::shared_ptr<State::Repositories::IOrdersRepository> orders, std::shared_ptr<IGlobalSession> session,
    std::shared_ptr<Engine::IStrategyHost> strategyHost, std::shared_ptr<ViewModels::Dialogs::IModalAlertService> modal,
    std::shared_ptr<IStrategyInstancesService> instancesService, std::shared_ptr<const ITranslator> settings,
    std::shared_ptr<Norv::Base::ITimeProvider> time, std::shared_ptr<Norv::Base::ILogger> logger)
    : m_instances(Required(std::move(instances), "instances")),
      m_executionSets(Required(std::move(executionSets), "executionSets")),
      m_orders(Required(std::move(orders), "orders")),
      m_session(Required(std::move(session), "session")),
      m_strategyHost(Required(std::move(strategyHost), "strategyHost")),
      m_modal(Required(std::move(modal), "modal")),
      m_instancesService(Required(std::move(instancesService), "instancesService")),
      m_settings(Required(std::move(settings), "settings")),
      m_time(Required(std::move(time), "time")),
      m_logger(Required(std::move(logger), "logger")) {}

QString InstanceResumeCoordinator::Tr(const char* key) const { return m_settings->Translate(QString::fromLatin1(key)); }

// Writes no status itself: it only has the instances service read the instance again from the
// ledger. The failing gates call it before their alert, so an alert that throws or is cancelled
// cannot skip the refresh.
void InstanceResumeCoordinator::Park(const std::string& instanceId, std::stop_token token) {
    m_instancesService->RefreshFromLedger(instanceId, token);
}

// The alert has only an acknowledge button, so the result of Show carries no choice and is
// dropped.
void InstanceResumeCoordinator::ShowBlocking(const QString& title, const QString& body, std::stop_token token) {
    ModalAlertRequest request;
    request.Title = title;
    request.Body = body;
    request.PrimaryLabel = Tr("ModalAcknowledge");
    request.Kind = ModalAlertKind::NeedsAttention;
    m_modal->Show(request, token);
}

// Throws on a blank id, while an unknown or ended instance is an ordinary NotResumable without an
// alert. The order of the gates matters: each later one relies on what the earlier ones
// established, and the host is touched only at the end.
InstanceResumeOutcome InstanceResumeCoordinator::Resume(std::string_view instanceIdView, std::stop_token token) {
    if (Norv::Base::IsBlank(instanceIdView)) {
        throw Norv::Base::ArgumentException("The value cannot be an empty string or composed entirely of whitespace.",
                                            "instanceId");
    }
    // An owned copy, since the repositories, the request and the log calls below take the id as a
    // string.
    const std::string instanceId(instanceIdView);
    const auto instance = m_instances->GetById(instanceId, token);
    if (!instance || State::Repositories::IsEndedLifecycle(instance->Lifecycle)) {
        return InstanceResumeOutcome::NotResumable;
    }

    // The host is treated as holding one instance at a time. Resuming the one it already runs is
    // refused silently; a different one gets an alert. A host that runs but gives no current info
    // is handled like the second case. Neither case refreshes the row, as nothing about the
    // instance itself was found wrong.
    if (m_strategyHost->IsRunning()) {
        const auto current = m_strategyHost->CurrentInstanceInfo();
        if (current && current->InstanceId == instanceId) {
            return InstanceResumeOutcome::NotResumable;
        }
        ShowBlocking(Tr("ResumeBlockedTitle"), Tr("ResumeBlockedAnotherRunningBody"), token);
        return InstanceResumeOutcome::NotResumable;
    }

    // Before anything of the snapshot is read: its meaning may differ under another contract.
    if (!Engine::StrategyContractVersion::IsRecoverable(instance->StrategyContractVersion)) {
        Park(instanceId, token);
        m_logger->LogWarning(VersionLockedEvent,
                             "Resume gate: instance {InstanceId} version-locked (stamped {Stamped}, current {Current}); "
                             "parked NeedsAttention without touching the broker.",
                             instanceId, static_cast<std::int32_t>(instance->StrategyContractVersion.value_or(-1)),
                             Engine::StrategyContractVersion::Current);
        ShowBlocking(Tr("ResumeVersionLockedTitle"), Tr("ResumeVersionLockedBody"), token);
        return InstanceResumeOutcome::VersionLocked;
    }

    std::optional<Engine::HedgingConfig> config;
    try {
        // An empty result and a ConfigJsonException end the same way, in the parked branch below.
        // Other exception types are not caught here and reach the caller. Normalizing needs the
        // raw JSON beside the parsed config, so both are passed.
        config = Engine::HedgingConfigJson::DeserializeConfig(instance->ConfigSnapshotJson);
        if (config) {
            config = Engine::HedgingConfigJsonCompatibility::NormalizeConfigSnapshot(*config,
                                                                                    instance->ConfigSnapshotJson);
        }
    } catch (const Engine::ConfigJsonException&) {
        m_logger->LogError(ConfigUnreadableEvent, std::current_exception(),
                           "Resume gate: config snapshot unreadable for instance {InstanceId}; parked NeedsAttention.",
                           instanceId);
        // If normalizing threw, config still holds the parsed but not normalized value; without
        // this reset the resume would go on with it.
        config.reset();
    }
    if (!config) {
        Park(instanceId, token);
        ShowBlocking(Tr("ResumeNeedsAttentionTitle"), Tr("ResumeConfigUnreadableBody"), token);
        return InstanceResumeOutcome::ParkedNeedsAttention;
    }

    const auto& accounts = config->Accounts;
    // A missing accounts block or leg gives an empty id here instead of a null access; the
    // connection check below then decides on it.
    const std::string accountA = accounts && accounts->A ? accounts->A->AccountInstanceId : std::string();
    const std::string accountB = accounts && accounts->B ? accounts->B->AccountInstanceId : std::string();
    std::vector<IGlobalSession::PlatformPtr> takeover;
    std::string missing;
    // A and B are both tried even when A fails, so the log names each missing one: with "77" and
    // "88" both offline, missing becomes "77,88".
    for (const auto& accountId : {accountA, accountB}) {
        auto platform = m_session->GetAccountApi(Core::AccountId(accountId));
        if (IsConnected(platform)) {
            takeover.push_back(std::move(platform));
        } else {
            missing += (missing.empty() ? "" : ",") + accountId;
        }
    }
    // Only A and B have been added at this point, so fewer than two entries means that at least
    // one of them is not connected. The test has to stay ahead of leg C, which could otherwise
    // fill the place of a missing leg.
    if (takeover.size() < 2) {
        Park(instanceId, token);
        m_logger->LogWarning(MissingAccountsEvent,
                             "Resume gate: instance {InstanceId} required accounts not connected ({Missing}); parked "
                             "NeedsAttention.",
                             instanceId, missing);
        ShowBlocking(Tr("ResumeNeedsAttentionTitle"), Tr("ResumeMissingAccountsBody"), token);
        return InstanceResumeOutcome::MissingAccounts;
    }
    // Leg C is optional: without it the takeover goes on with A and B alone.
    if (accounts && accounts->C && accounts->C->Enabled && !accounts->C->AccountInstanceId.value_or("").empty()) {
        if (auto platform = m_session->GetAccountApi(Core::AccountId(accounts->C->AccountInstanceId));
            IsConnected(platform)) {
            takeover.push_back(std::move(platform));
        }
    }

    // Declared outside the try because the classification check and the reattach both use it
    // afterwards.
    Engine::ReconstructedRuntimeState reconstructed;
    try {
        std::vector<Engine::BrokerOpenOrders> brokerOpenOrders;
        for (const auto& platform : takeover) {
            // One entry for each platform taken over, tagged with its account id. A query that
            // throws stops the whole resume, so the state is not rebuilt from part of the brokers.
            brokerOpenOrders.push_back(Engine::BrokerOpenOrders{platform->AccountId(), platform->QueryOpenOrders(token)});
        }
        const auto sets = m_executionSets->ListByInstance(instanceId, token);
        // Not const, because entries are replaced below when their orders turn out to be closed.
        auto orders = m_orders->ListByInstance(instanceId, token);
        // Every order held open is settled by the read just made: gone from its broker, it is
        // booked closed with the figures of the broker's record; still listed, it stays open.
        const auto readClosed = [&](const State::Repositories::OrderRecord& order) {
            for (const auto& platform : takeover) {
                if (platform->AccountId() == order.AccountId) {
                    return platform->QueryClosedOrder(Core::OrderId(*order.PlatformOrderId), token);
                }
            }
            throw Norv::Base::InvalidOperationException("account " + order.AccountId.ToString() + " was not read");
        };
        for (const auto& closed : Engine::RuntimeStateReconstructor::CloseOrdersGoneAtBroker(
                 orders, brokerOpenOrders, m_time->GetUtcNow(), readClosed)) {
            // The correction goes to the ledger and also into the local list. Reconstruct reads
            // the list, so without the second step it would still see the order with its old
            // status.
            m_orders->Upsert(closed, token);
            for (auto& order : orders) {
                if (order.Id != closed.Id) continue;
                // Logged before the entry is overwritten, because order.Status must still be the
                // old status.
                m_logger->LogWarning(BookedClosedAtBrokerEvent,
                                     "Resume gate: order {OrderId} of instance {InstanceId} was '{Status}' and is no "
                                     "longer open at its broker; booked Closed.",
                                     closed.Id, instanceId, order.Status);
                order = closed;
            }
        }
        reconstructed = Engine::RuntimeStateReconstructor::Reconstruct(
            sets, orders, brokerOpenOrders, config->Execution ? config->Execution->IntervalSeconds : 0);
    } catch (const OperationCanceledException&) {
        // Rethrown ahead of the catch-all, so that a cancelled resume is not logged as a failure
        // or parked.
        throw;
    } catch (...) {
        m_logger->LogError(ReconstructFailedEvent, std::current_exception(),
                           "Resume gate: reconstruction inputs failed for instance {InstanceId}; parked NeedsAttention.",
                           instanceId);
        Park(instanceId, token);
        ShowBlocking(Tr("ResumeNeedsAttentionTitle"), Tr("ResumeReconstructFailedBody"), token);
        return InstanceResumeOutcome::ParkedNeedsAttention;
    }

    // Only the two clean classifications go on to the host. The test lists what is allowed, so a
    // classification added later is refused until it is named here.
    if (reconstructed.Classification != RecoveryClassification::CleanFlat &&
        reconstructed.Classification != RecoveryClassification::CleanIntact) {
        const std::string reason = Engine::ToString(reconstructed.Reason);
        Park(instanceId, token);
        m_logger->LogWarning(UncleanEvent,
                             "Resume gate: instance {InstanceId} Unclean ({Reason} — {Detail}); parked NeedsAttention.",
                             instanceId, reason, reconstructed.ReasonDetail.value_or(""));
        // Kept in a named variable because the string_view below points into its bytes and must
        // not outlive them.
        const QByteArray format = Tr("ResumeUncleanBodyFmt").toUtf8();
        const QString body = QString::fromStdString(Norv::Base::FormatIn(
            m_settings->Culture(), std::string_view(format.constData(), static_cast<std::size_t>(format.size())),
            reason));
        ShowBlocking(Tr("ResumeNeedsAttentionTitle"), body, token);
        return InstanceResumeOutcome::ParkedNeedsAttention;
    }

    Engine::ReattachHedgingRequest request;
    request.InstanceId = instanceId;
    request.Config = *config;
    // The platforms are moved out, so takeover must not be used after this line.
    request.Accounts = std::make_shared<const std::vector<IGlobalSession::PlatformPtr>>(std::move(takeover));
    try {
        m_strategyHost->Reattach(request, reconstructed, token);
    } catch (const OperationCanceledException&) {
        throw;
    } catch (...) {
        m_logger->LogError(ReattachThrewEvent, std::current_exception(),
                           "Resume gate: ReattachAsync threw for instance {InstanceId}; parked NeedsAttention.",
                           instanceId);
        Park(instanceId, token);
        ShowBlocking(Tr("ResumeNeedsAttentionTitle"), Tr("ResumeReattachFailedBody"), token);
        return InstanceResumeOutcome::ParkedNeedsAttention;
    }

    // From here the host drives the instance; a stale row must not make it look parked.
    m_logger->LogInformation(ReattachedEvent, "Resume gate: instance {InstanceId} reattached ({Classification}).",
                             instanceId, Engine::ToString(reconstructed.Classification));
    // The host has already accepted the instance, so a failed refresh is only logged and the
    // outcome stays Reattached. Reporting a failure here would contradict the running host.
    // Cancellation is still passed on.
    try {
        m_instancesService->RefreshFromLedger(instanceId, token);
    } catch (const OperationCanceledException&) {
        throw;
    } catch (...) {
        m_logger->LogWarning(Norv::Base::EventId{}, std::current_exception(),
                             "Resume gate: instance {InstanceId} reattached but its row refresh failed; the row "
                             "catches up on the host's next event.",
                             instanceId);
    }
    return InstanceResumeOutcome::Reattached;
}

} // namespace Norv::Vorerev::App::Services
