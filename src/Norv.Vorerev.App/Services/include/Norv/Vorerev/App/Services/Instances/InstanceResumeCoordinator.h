#pragma once

#include "Norv/Base/EventId.h"
#include "Norv/Base/ILogger.h"
#include "Norv/Base/ITimeProvider.h"
#include "Norv/Vorerev/App/ITranslator.h"
#include "Norv/Vorerev/App/Services/Instances/IInstanceResumeCoordinator.h"
#include "Norv/Vorerev/App/Services/Instances/IStrategyInstancesService.h"
#include "Norv/Vorerev/App/Services/Session/IGlobalSession.h"
#include "Norv/Vorerev/App/ViewModels/Dialogs/ModalDialogs.h"
#include "Norv/Vorerev/Engine/Host/IStrategyHost.h"
#include "Norv/Vorerev/State/Repositories/IExecutionSetsRepository.h"
#include "Norv/Vorerev/State/Repositories/IOrdersRepository.h"
#include "Norv/Vorerev/State/Repositories/IStrategyInstancesRepository.h"

#include <memory>
#include <string>
#include <string_view>

namespace Norv::Vorerev::App::Services {

// The Resume action of a parked instance. Holds nothing between calls and writes nothing to the
// ledger; its only broker calls are the open-order queries that prove the takeover safe.
//
// Gates, in order; the first that applies decides: no record or an ended one, or the host
// already running (this instance: nothing to do; another: "Cannot resume"); the stored contract
// version (checked before the configuration is read or any broker asked); a readable,
// normalised configuration; leg A's and leg B's accounts connected (leg C joins only when
// enabled and connected, and never blocks); the runtime state rebuilt from the ledger and the
// brokers' open orders, which must be CleanFlat or CleanIntact. Then the host reattaches it.
//
// Parking leaves the record as it is and refreshes the instance's row; every refusal but the
// silent ones ends in a single-button modal the caller's await waits for. A takeover the host
// accepted stays Reattached even when the row refresh after it fails (that is only logged):
// the host drives the instance from then on.
//
// Log events: 1 LogVersionLocked, 2 LogMissingAccounts, 3 LogReattached, 4 LogUnclean,
// 5 LogReattachThrew, 6 LogReconstructFailed, 7 LogConfigUnreadable, 8 LogBookedClosedAtBroker.
class InstanceResumeCoordinator final : public IInstanceResumeCoordinator {
public:
    static inline const Norv::Base::EventId VersionLockedEvent{1, "LogVersionLocked"};
    static inline const Norv::Base::EventId MissingAccountsEvent{2, "LogMissingAccounts"};
    static inline const Norv::Base::EventId ReattachedEvent{3, "LogReattached"};
    static inline const Norv::Base::EventId UncleanEvent{4, "LogUnclean"};
    static inline const Norv::Base::EventId ReattachThrewEvent{5, "LogReattachThrew"};
    static inline const Norv::Base::EventId ReconstructFailedEvent{6, "LogReconstructFailed"};
    static inline const Norv::Base::EventId ConfigUnreadableEvent{7, "LogConfigUnreadable"};
    static inline const Norv::Base::EventId BookedClosedAtBrokerEvent{8, "LogBookedClosedAtBroker"};

    // ArgumentNullException naming the first missing one of "instances", "executionSets",
    // "orders", "session", "strategyHost", "modal", "instancesService", "settings", "time", "logger".
    InstanceResumeCoordinator(std::shared_ptr<State::Repositories::IStrategyInstancesRepository> instances,
                              std::shared_ptr<State::Repositories::IExecutionSetsRepository> executionSets,
                              std::shared_ptr<State::Repositories::IOrdersRepository> orders,
                              std::shared_ptr<IGlobalSession> session,
                              std::shared_ptr<Engine::IStrategyHost> strategyHost,
                              std::shared_ptr<ViewModels::Dialogs::IModalAlertService> modal,
                              std::shared_ptr<IStrategyInstancesService> instancesService,
                              std::shared_ptr<const ITranslator> settings,
                              std::shared_ptr<Norv::Base::ITimeProvider> time,
                              std::shared_ptr<Norv::Base::ILogger> logger);

    // Failures of the reconstruction and of the takeover park the instance (logged, modal);
    // anything else (the instance read, the refreshes on the parking paths, the modals) propagates.
    InstanceResumeOutcome Resume(std::string_view instanceId, std::stop_token token = {}) override;

private:
    void Park(const std::string& instanceId, std::stop_token token);
    void ShowBlocking(const QString& title, const QString& body, std::stop_token token);
    QString Tr(const char* key) const;

    const std::shared_ptr<State::Repositories::IStrategyInstancesRepository> m_instances;
    const std::shared_ptr<State::Repositories::IExecutionSetsRepository> m_executionSets;
    const std::shared_ptr<State::Repositories::IOrdersRepository> m_orders;
    const std::shared_ptr<IGlobalSession> m_session;
    const std::shared_ptr<Engine::IStrategyHost> m_strategyHost;
    const std::shared_ptr<ViewModels::Dialogs::IModalAlertService> m_modal;
    const std::shared_ptr<IStrategyInstancesService> m_instancesService;
    const std::shared_ptr<const ITranslator> m_settings;
    const std::shared_ptr<Norv::Base::ITimeProvider> m_time;
    const std::shared_ptr<Norv::Base::ILogger> m_logger;
};

} // namespace Norv::Vorerev::App::Services
