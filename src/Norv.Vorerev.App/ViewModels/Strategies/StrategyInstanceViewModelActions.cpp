#include "Strategies/StrategyInstanceViewModelParts.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/RunOffUiThread.h"
#include "Norv/Vorerev/App/Services/Instances/LegCloseNotice.h"
#include "Norv/Vorerev/App/ViewModels/LegCloseTask.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/PositionRow.h"
#include "Norv/Vorerev/Core/OrderId.h"
#include "Norv/Vorerev/Engine/Deciders/OrderStatus.h"
#include "Norv/Vorerev/Platforms/Abstractions/CloseOrderStatus.h"

#include <utility>

// The instance screen: pause, stop, manual open, "Close hedge set" and a row's Close.

namespace Norv::Vorerev::App::ViewModels::Strategies {

using namespace InstanceViewParts;

namespace {

// The ids of the instance's sets; none when the ledger cannot be read (nothing is then
// watched). Blocks on the store: workers only.
std::set<std::string> SetIdsOf(const std::shared_ptr<State::Repositories::IOrdersRepository>& orders,
                               const std::string& instanceId, const std::shared_ptr<Norv::Base::ILogger>& logger) {
    std::set<std::string> ids;
    if (!orders) return ids;
    try {
        for (const auto& order : orders->ListByInstance(instanceId)) {
            ids.insert(order.ExecutionSetId);
        }
    } catch (const std::exception& error) {
        logger->LogWarning("Sets of instance {InstanceId} could not be read for a request: {Error}", instanceId,
                           error.what());
        ids.clear();
    }
    return ids;
}

} // namespace

// ---- Commands

QCoro::Task<void> StrategyInstanceViewModel::RunPauseAsync() {
    if (IsDisposed() || !IsHosted()) co_return;
    const bool resume = EffectiveStatus() == StrategyInstanceStatus::Paused;
    const std::stop_token lifetime = LifetimeToken();
    auto host = m_session->StrategyHost();
    auto logger = m_logger;
    const std::string id = m_instanceId;
    try {
        auto work = RunOffUiThread(
            [host, logger, id, resume](std::stop_token token) {
                const auto info = host->CurrentInstanceInfo();
                if (!info || info->InstanceId != id) {
                    logger->LogWarning("Pause of instance {InstanceId} not sent: the host runs another.", id);
                    return;
                }
                try {
                    if (resume) host->Resume(token);
                    else host->Pause(token);
                } catch (const Norv::Base::OperationCanceledException&) {
                    throw;
                } catch (const std::exception& error) {
                    logger->LogWarning(Norv::Base::EventId{}, std::current_exception(),
                                       "Pause or resume failed for instance {InstanceId}.", id);
                }
            },
            lifetime);
        co_await std::move(work);
    } catch (const Norv::Base::OperationCanceledException&) {
        if (lifetime.stop_requested()) co_return;
        throw;
    }
    if (!IsDisposed()) {
        RaiseState();
        NotifyCommands();
    }
}

QCoro::Task<void> StrategyInstanceViewModel::RunStopAsync() {
    if (IsDisposed() || !IsHosted()) co_return;
    const std::stop_token lifetime = LifetimeToken();
    auto session = m_session;
    auto host = m_session->StrategyHost();
    auto logger = m_logger;
    auto teller = m_stopTeller;
    const std::string id = m_instanceId;
    struct Stopped {
        std::set<std::string> Closing;
        bool LeftToUser = false;
        std::vector<Services::StopOutcomeTeller::LeftSet> Left;
    };
    Stopped stopped;
    try {
        auto work = RunOffUiThread(
            [session, host, logger, teller, id](std::stop_token token) -> Stopped {
                // The host may have moved on while the call waited for a worker.
                const auto info = host->CurrentInstanceInfo();
                if (!info || info->InstanceId != id) {
                    logger->LogWarning("Stop of instance {InstanceId} not sent: the host runs another.", id);
                    return {};
                }
                // The stop closes what is open: those sets are watched for a close that fails.
                auto open = teller->OpenSets(id);
                try {
                    if (session->StopStrategy(Engine::StopReason::UserStop, token) != Engine::StopOutcome::LeftToUser) {
                        return Stopped{std::move(open), false, {}};
                    }
                    auto left = teller->ReadLeft(open);
                    return Stopped{std::move(open), true, std::move(left)};
                } catch (const Norv::Base::OperationCanceledException&) {
                    throw;
                } catch (const std::exception&) {
                    logger->LogWarning(Norv::Base::EventId{}, std::current_exception(),
                                       "Stop failed for instance {InstanceId}.", id);
                    return {};
                }
            },
            lifetime);
        stopped = co_await std::move(work);
    } catch (const Norv::Base::OperationCanceledException&) {
        if (lifetime.stop_requested()) co_return;
        throw;
    }
    if (IsDisposed()) co_return;
    if (!stopped.LeftToUser) {
        Watch(WatchKind::Close, stopped.Closing);
        co_return;
    }
    ReloadLedger();
    // The leg the engine could not close is the user's now, whether or not a close was refused
    // (a lost link sends none): it is told even when no set could be read.
    m_stopTeller->Tell(stopped.Left, *m_settings);
}

// While the engine runs the instance it alone closes its legs (it takes a force close wherever a
// set holds an open leg, a set left to the user included): a close sent beside it would race its
// own. The screen's status may lag the engine's, so it does not decide this.
bool StrategyInstanceViewModel::EngineClosesTheSet() const { return IsHosted(); }

// Whenever a set holds an open leg: the engine closes it while it runs the instance; otherwise
// (an instance no engine runs: parked, ended, restarted) each open leg with a ticket is closed at
// its broker, as its row's own Close does.
bool StrategyInstanceViewModel::CanCloseHedgeSet() const {
    if (EngineClosesTheSet() && EffectiveStatus() == StrategyInstanceStatus::Hedging) return true;
    for (QObject* object : m_positions->Rows()) {
        const auto* row = qobject_cast<Strategies::PositionRow*>(object);
        if (row && row->CanCloseAtBroker()) return true;
    }
    return false;
}

QCoro::Task<void> StrategyInstanceViewModel::CloseEveryOpenLegAsync() {
    QList<QPointer<QObject>> rows;
    for (QObject* object : m_positions->Rows()) {
        const auto* row = qobject_cast<Strategies::PositionRow*>(object);
        if (row && row->CanCloseAtBroker()) rows.append(QPointer<QObject>(object));
    }
    for (const QPointer<QObject>& row : rows) {
        if (IsDisposed()) co_return;
        if (row) co_await ClosePositionAsync(row);
    }
}

QCoro::Task<void> StrategyInstanceViewModel::SendForceCloseAsync() {
    if (IsDisposed()) co_return;
    if (!EngineClosesTheSet()) {
        co_await CloseEveryOpenLegAsync();
        co_return;
    }
    const std::stop_token lifetime = LifetimeToken();
    auto session = m_session;
    auto host = m_session->StrategyHost();
    auto teller = m_stopTeller;
    const std::string id = m_instanceId;
    std::optional<Engine::ManualCloseResult> result;
    std::set<std::string> targets;
    QString failure;
    try {
        using Answer = std::pair<std::optional<Engine::ManualCloseResult>, std::set<std::string>>;
        auto work = RunOffUiThread(
            [session, host, teller, id](std::stop_token token) -> Answer {
                const auto info = host ? host->CurrentInstanceInfo() : nullptr;
                if (!info || info->InstanceId != id) {
                    return {Engine::ManualCloseResult::Rejected(Engine::ManualOrderRejectReason::NoActiveStrategy,
                                                                "no_active_instance"),
                            {}};
                }
                // The sets open now are the ones the close is about.
                auto open = teller->OpenSets(id);
                return {session->ForceCloseManual(token), std::move(open)};
            },
            lifetime);
        auto answer = co_await std::move(work);
        result = std::move(answer.first);
        targets = std::move(answer.second);
    } catch (const Norv::Base::OperationCanceledException&) {
        if (lifetime.stop_requested()) co_return;
        failure = QStringLiteral("cancelled");
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
        m_logger->LogError(Norv::Base::EventId{}, std::current_exception(),
                           "Manual force-close failed for instance {InstanceId}.", id);
    }
    if (IsDisposed()) co_return;
    if (!failure.isNull()) {
        const QByteArray utf8 = failure.toUtf8();
        ShowToast(StatusKind::Danger,
                  FormatKey("ToastForceCloseFailedFmt", {std::string(utf8.constData(), utf8.size())}, true));
        co_return;
    }
    if (result && result->Submitted) {
        // Sent is all the engine's answer says; what the broker did is told once the set settles.
        ShowToast(StatusKind::Info, Tr("ToastForceCloseSubmitted"));
        RaiseState();
        NotifyCommands();
        ReloadLedger();
        Watch(WatchKind::Close, targets);
        co_return;
    }
    if (result) ShowToast(StatusKind::Warning, ForceCloseRefusalText(*result));
}

QString StrategyInstanceViewModel::ForceCloseRefusalText(const Engine::ManualCloseResult& result) const {
    const std::string detail = result.Detail.value_or("");
    using Reason = Engine::ManualOrderRejectReason;
    switch (result.RejectReason.value_or(Reason::InternalError)) {
    case Reason::NoActiveStrategy: return Tr("ToastForceCloseNoStrategy");
    case Reason::StatusNotEligible: return FormatKey("ToastForceCloseNotEligibleFmt", {detail}, true);
    case Reason::NoActiveExecutionSet: return FormatKey("ToastForceCloseNoActiveSetFmt", {detail}, true);
    case Reason::InternalError: return FormatKey("ToastForceCloseInternalFmt", {detail}, true);
    default: break;
    }
    return FormatKey("ToastForceCloseRejectedFmt", {Engine::ToString(*result.RejectReason), detail}, true);
}

QString StrategyInstanceViewModel::ManualOpenRefusalText(const Engine::ManualOpenResult& result,
                                                         const QString& plan) const {
    const QByteArray planUtf8 = plan.toUtf8();
    const std::string name(planUtf8.constData(), planUtf8.size());
    const std::string detail = result.Detail.value_or("");
    using Reason = Engine::ManualOrderRejectReason;
    switch (result.RejectReason.value_or(Reason::InternalError)) {
    case Reason::NoActiveStrategy: return FormatKey("ToastManualOpenNoStrategyFmt", {name}, true);
    case Reason::StatusNotEligible: return FormatKey("ToastManualOpenNotEligibleFmt", {name, detail}, true);
    case Reason::ExecutionSetActive: return FormatKey("ToastManualOpenSetActiveFmt", {name, detail}, true);
    case Reason::QuoteStale: return FormatKey("ToastManualOpenQuoteStaleFmt", {name, detail}, true);
    case Reason::PreflightRejected: return FormatKey("ToastManualOpenPreflightFmt", {name, detail}, true);
    case Reason::InternalError: return FormatKey("ToastManualOpenInternalFmt", {name, detail}, true);
    default: break;
    }
    return FormatKey("ToastManualOpenRejectedFmt", {name, Engine::ToString(*result.RejectReason), detail}, true);
}

QCoro::Task<bool> StrategyInstanceViewModel::OpenManualAsync(Engine::HedgingDirection direction) {
    if (IsDisposed() || !CanManualEntryOpen()) co_return false;
    const QString plan =
        Tr(direction == Engine::HedgingDirection::ALongBShort ? "PlanALongBShort" : "PlanAShortBLong");
    const std::stop_token lifetime = LifetimeToken();
    auto session = m_session;
    auto host = m_session->StrategyHost();
    const std::string id = m_instanceId;
    auto orders = m_orders;
    auto logger = m_logger;
    const std::int64_t started = m_time->GetTimestamp();
    std::optional<Engine::ManualOpenResult> result;
    std::set<std::string> opened;
    QString failure;
    try {
        using Answer = std::pair<std::optional<Engine::ManualOpenResult>, std::set<std::string>>;
        auto work = RunOffUiThread(
            [session, host, orders, logger, id, direction](std::stop_token token) -> Answer {
                const auto info = host ? host->CurrentInstanceInfo() : nullptr;
                if (!info || info->InstanceId != id) {
                    return {Engine::ManualOpenResult::Rejected(Engine::ManualOrderRejectReason::NoActiveStrategy,
                                                               "no_active_instance"),
                            {}};
                }
                // The set the open made is the one the ledger did not hold before it.
                const auto before = SetIdsOf(orders, id, logger);
                auto answer = session->ForceOpenManual(direction, token);
                std::set<std::string> made;
                if (answer.Submitted) {
                    for (auto& set : SetIdsOf(orders, id, logger)) {
                        if (!before.contains(set)) made.insert(set);
                    }
                }
                return {std::move(answer), std::move(made)};
            },
            lifetime);
        auto answer = co_await std::move(work);
        result = std::move(answer.first);
        opened = std::move(answer.second);
    } catch (const Norv::Base::OperationCanceledException&) {
        if (lifetime.stop_requested()) co_return false;
        failure = QStringLiteral("cancelled");
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (IsDisposed()) co_return false;
    const auto elapsedMs = static_cast<std::int64_t>(m_time->GetElapsedTime(started).TotalMilliseconds());
    const bool accepted = result && result->Submitted;
    if (accepted) {
        m_logger->LogInformation("Manual open of instance {InstanceId} submitted in {ElapsedMs} ms.", id, elapsedMs);
        const QByteArray utf8 = plan.toUtf8();
        // Submitted, not filled: a refusal of the broker is told once the set's sends are answered.
        ShowToast(StatusKind::Info,
                  FormatKey("ToastManualOpenSubmittedFmt", {std::string(utf8.constData(), utf8.size())}, true));
        Watch(WatchKind::Open, opened, plan);
    } else {
        m_logger->LogWarning("Manual open of instance {InstanceId} refused after {ElapsedMs} ms.", id, elapsedMs);
        if (result) {
            ShowToast(StatusKind::Warning, ManualOpenRefusalText(*result, plan));
        } else {
            ShowToast(StatusKind::Warning,
                      ManualOpenRefusalText(Engine::ManualOpenResult::Rejected(
                                                Engine::ManualOrderRejectReason::InternalError, failure.toStdString()),
                                            plan));
        }
    }
    co_return accepted;
}

// ---- Row close

QCoro::Task<void> StrategyInstanceViewModel::ClosePositionAsync(QPointer<QObject> target) {
    auto* row = qobject_cast<Strategies::PositionRow*>(target.data());
    if (IsDisposed() || row == nullptr || !row->CanCloseAtBroker()) co_return;
    const int index = m_positions->IndexOf(row);
    if (index < 0) co_return;
    const std::string orderId = m_positionIds[static_cast<std::size_t>(index)];
    const QString ticketText = row->Ticket() >= 1 ? QString::number(row->Ticket()) : row->BrokerOrderId();
    const QString accountName = row->AccountName();
    const auto outcome = co_await CloseLegOffUiThread(m_legCloser, orderId, LifetimeToken());
    if (!outcome || IsDisposed() || m_settings == nullptr) co_return;
    const Services::LegCloseNotice notice = Services::NoticeOfLegClose(*outcome, accountName, ticketText, *m_settings);
    if (notice.LegGone) {
        m_brokerClosed.insert(orderId);
        RemovePosition(orderId);
    }
    if (notice.Reload) ReloadLedger();
    ShowToast(notice.Kind, notice.Text);
    emit PositionCloseFinished();
}

} // namespace Norv::Vorerev::App::ViewModels::Strategies
