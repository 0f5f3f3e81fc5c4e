#include "Norv/Vorerev/App/Services/Instances/InstanceEndGuard.h"

#include "Norv/Base/CompositeFormat.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/Text.h"
#include "Norv/Vorerev/Core/AccountTicket.h"
#include "Norv/Vorerev/Core/OrderId.h"
#include "Norv/Vorerev/Engine/Deciders/OrderStatus.h"
#include "Norv/Vorerev/Engine/Hedging/ClosedParts.h"
#include "Norv/Vorerev/Platforms/Abstractions/CloseOrderRequest.h"
#include "Norv/Vorerev/Platforms/Abstractions/CloseOrderStatus.h"
#include "Norv/Vorerev/Platforms/Abstractions/PlatformConnectionState.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <exception>
#include <optional>
#include <utility>

namespace Norv::Vorerev::App::Services {

using Norv::Base::OperationCanceledException;
using Norv::Base::Required;
using Platforms::Abstractions::CloseOrderRequest;
using Platforms::Abstractions::CloseOrderResult;
using Platforms::Abstractions::CloseOrderStatus;
using Platforms::Abstractions::PlatformConnectionState;
using State::Repositories::OrderRecord;
using State::Repositories::StrategyInstanceRecord;
using ViewModels::Dialogs::ModalAlertKind;
using ViewModels::Dialogs::ModalAlertRequest;
using ViewModels::Dialogs::ModalAlertResult;

namespace {

constexpr std::string_view EndedLifecycle = "Ended";

QString Tr(const ITranslator& settings, const char* key) { return settings.Translate(QString::fromLatin1(key)); }

} // namespace

InstanceEndGuard::InstanceEndGuard(std::shared_ptr<State::Repositories::IStrategyInstancesRepository> instances,
                                   std::shared_ptr<State::Repositories::IOrdersRepository> orders,
                                   std::shared_ptr<State::Repositories::IStrategyEventsRepository> events,
                                   std::shared_ptr<IGlobalSession> session,
                                   std::shared_ptr<ViewModels::Dialogs::IModalAlertService> modal,
                                   std::shared_ptr<IStrategyInstancesService> instancesService,
                                   std::shared_ptr<const ITranslator> settings,
                                   std::shared_ptr<Norv::Base::ITimeProvider> time,
                                   std::shared_ptr<Norv::Base::ILogger> logger)
    : m_instances(Required(std::move(instances), "instances")),
      m_orders(Required(std::move(orders), "orders")),
      m_events(Required(std::move(events), "events")),
      m_session(Required(std::move(session), "session")),
      m_modal(Required(std::move(modal), "modal")),
      m_instancesService(Required(std::move(instancesService), "instancesService")),
      m_settings(Required(std::move(settings), "settings")),
      m_time(Required(std::move(time), "time")),
      m_logger(Required(std::move(logger), "logger")) {}

bool InstanceEndGuard::IsOpenLeg(const OrderRecord& leg) noexcept { return Engine::IsOpenOrderStatus(leg.Status); }

std::string InstanceEndGuard::BuildOverridePayload(std::span<const OrderRecord> openLegs) {
    auto items = nlohmann::ordered_json::array();
    for (const auto& leg : openLegs) {
        items.push_back(leg.PlatformOrderId ? *leg.PlatformOrderId : leg.Id);
    }
    nlohmann::ordered_json payload;
    payload["openLegs"] = std::move(items);
    // Tickets and ids are ASCII; a stray invalid byte must not cost the user the override.
    return payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

GuardedEndOutcome InstanceEndGuard::End(std::string_view instanceIdView, std::stop_token token) {
    if (Norv::Base::IsBlank(instanceIdView)) {
        throw Norv::Base::ArgumentException("The value cannot be an empty string or composed entirely of whitespace.",
                                            "instanceId");
    }
    const std::string instanceId(instanceIdView);
    const auto instance = m_instances->GetById(instanceId, token);
    if (!instance) {
        return GuardedEndOutcome::Unchanged;
    }
    const auto listOpenLegs = [&] {
        std::vector<OrderRecord> legs;
        for (auto& order : m_orders->ListByInstance(instanceId, token)) {
            if (IsOpenLeg(order)) {
                legs.push_back(std::move(order));
            }
        }
        return legs;
    };
    // An instance recorded as ended whose legs are still open is closed like any parked one.
    if (instance->Lifecycle == EndedLifecycle && listOpenLegs().empty()) {
        return GuardedEndOutcome::Unchanged;
    }

    DetachIfRunning(instanceId, token);

    std::vector<OrderRecord> openLegs = listOpenLegs();
    if (openLegs.empty()) {
        EndTerminal(*instance, NoOpenLegsReason, token);
        m_logger->LogInformation(EndedNoOpenLegsEvent,
                                 "Guarded End: instance {InstanceId} had no open legs; ended directly.", instanceId);
        return GuardedEndOutcome::EndedNoOpenLegs;
    }

    const auto openLegCount = static_cast<std::int32_t>(openLegs.size());
    ModalAlertResult choice = ModalAlertResult::Primary;
    try {
        choice = m_modal->Show(DecisionRequest(openLegCount), token);
    } catch (const OperationCanceledException&) {
        throw;
    } catch (...) {
        // Without the user's answer nothing may be decided for them.
        m_logger->LogWarning(DecisionModalUnavailableEvent, std::current_exception(),
                             "Guarded End: instance {InstanceId} has {OpenLegCount} open leg(s) but the decision modal "
                             "could not be presented; ending NOTHING — instance stays parked (P0-3).",
                             instanceId, openLegCount);
        return GuardedEndOutcome::Unchanged;
    }
    if (choice == ModalAlertResult::Secondary) {
        return EndByInformedOverride(*instance, openLegs, token);
    }
    return CloseAll(*instance, openLegs, token);
}

void InstanceEndGuard::DetachIfRunning(const std::string& instanceId, std::stop_token token) {
    const auto host = m_session->StrategyHost();
    if (!host || !host->IsRunning()) {
        return;
    }
    const auto current = host->CurrentInstanceInfo();
    if (current && current->InstanceId == instanceId) {
        m_session->DetachStrategy(token);
    }
}

ModalAlertRequest InstanceEndGuard::DecisionRequest(int openLegCount) const {
    const QByteArray format = Tr(*m_settings, "EndOpenLegsBodyFmt").toUtf8();
    ModalAlertRequest request;
    request.Title = Tr(*m_settings, "EndOpenLegsTitle");
    request.Body = QString::fromStdString(Norv::Base::FormatIn(
        m_settings->Culture(), std::string_view(format.constData(), static_cast<std::size_t>(format.size())),
        openLegCount));
    request.PrimaryLabel = Tr(*m_settings, "EndOpenLegsCloseAll");
    request.SecondaryLabel = Tr(*m_settings, "EndOpenLegsInformedOverride");
    request.Kind = ModalAlertKind::EndWithOpenLegs;
    return request;
}

GuardedEndOutcome InstanceEndGuard::CloseAll(const StrategyInstanceRecord& instance,
                                             const std::vector<OrderRecord>& openLegs, std::stop_token token) {
    const std::string& instanceId = instance.Id;
    bool allClosed = true;
    for (const auto& leg : openLegs) {
        if (token.stop_requested()) {
            throw OperationCanceledException();
        }
        if (!leg.PlatformOrderId || leg.PlatformOrderId->empty()) {
            allClosed = false;
            m_logger->LogWarning(LegNoTicketEvent,
                                 "Guarded End: instance {InstanceId} leg {LegId} has no broker ticket; cannot close by id.",
                                 instanceId, leg.Id);
            continue;
        }
        const auto platform = m_session->GetAccountApi(leg.AccountId);
        if (!platform || platform->State() != PlatformConnectionState::Connected) {
            allClosed = false;
            m_logger->LogWarning(LegAccountOfflineEvent,
                                 "Guarded End: instance {InstanceId} leg account {AccountId} offline; cannot close.",
                                 instanceId, leg.AccountId.ToString());
            continue;
        }
        try {
            if (!CloseLeg(instanceId, leg, *platform, token)) {
                allClosed = false;
            }
        } catch (const OperationCanceledException&) {
            throw;
        } catch (...) {
            allClosed = false;
            m_logger->LogError(LegCloseThrewEvent, std::current_exception(),
                               "Guarded End: instance {InstanceId} broker close threw for ticket {Ticket}.", instanceId,
                               *leg.PlatformOrderId);
        }
    }

    const auto openLegCount = static_cast<std::int32_t>(openLegs.size());
    if (allClosed) {
        EndTerminal(instance, CloseAllReason, token);
        m_logger->LogInformation(EndedAfterCloseAllEvent,
                                 "Guarded End: instance {InstanceId} closed {OpenLegCount} open leg(s) at the broker then "
                                 "ended.",
                                 instanceId, openLegCount);
        return GuardedEndOutcome::EndedAfterCloseAll;
    }

    // Back to parked; the legs closed in this pass stay recorded, so the next End offers only the rest.
    const auto now = m_time->GetUtcNow();
    m_instances->UpdateLayeredState(instanceId, "Paused", now, instance.StartedAt, std::nullopt, std::nullopt, token);
    m_instancesService->RefreshFromLedger(instanceId, token);
    ModalAlertRequest acknowledgement;
    acknowledgement.Title = Tr(*m_settings, "EndCloseAllIncompleteTitle");
    acknowledgement.Body = Tr(*m_settings, "EndCloseAllIncompleteBody");
    acknowledgement.PrimaryLabel = Tr(*m_settings, "ModalAcknowledge");
    acknowledgement.Kind = ModalAlertKind::ResidualPositions;
    m_modal->Show(acknowledgement, token);
    m_logger->LogError(CloseAllIncompleteEvent,
                       "Guarded End: instance {InstanceId} close-all incomplete; re-parked NeedsAttention (never "
                       "orphaned).",
                       instanceId);
    return GuardedEndOutcome::CloseAllIncomplete;
}

bool InstanceEndGuard::CloseLeg(const std::string& instanceId, const OrderRecord& leg,
                                Platforms::Abstractions::IPlatformApi& platform, std::stop_token token) {
    const std::string& ticket = *leg.PlatformOrderId;
    CloseOrderRequest request;
    request.OrderId = Core::OrderId(ticket);
    const CloseOrderResult result = platform.CloseOrder(request, token);
    if (result.Status == CloseOrderStatus::Closed) {
        RecordClosedLeg(*m_orders, *m_time, leg, &result);
        return true;
    }
    // An earlier close the ledger never recorded: the broker no longer knows the ticket.
    if (result.Status == CloseOrderStatus::OrderNotFound && !IsTicketOpenAtBroker(platform, ticket, token)) {
        RecordClosedLeg(*m_orders, *m_time, leg, nullptr);
        m_logger->LogWarning("Guarded End: instance {InstanceId} ticket {Ticket} is no longer open at the broker; "
                             "recorded Closed without close figures.",
                             instanceId, ticket);
        return true;
    }
    m_logger->LogWarning(LegCloseRejectedEvent,
                         "Guarded End: instance {InstanceId} broker close rejected for ticket {Ticket} ({Status}).",
                         instanceId, ticket, Platforms::Abstractions::ToString(result.Status));
    return false;
}

bool InstanceEndGuard::IsTicketOpenAtBroker(Platforms::Abstractions::IPlatformApi& platform, const std::string& ticket,
                                            std::stop_token token) {
    // The platform is the leg's own account's: another broker's order of the same number is no match.
    // Tickets compare as numbers, so a stored "0100000 " still finds the broker's 100000.
    for (const auto& order : platform.QueryOpenOrders(token)) {
        if (Core::SameTicket(order.OrderId.ToString(), ticket)) {
            return true;
        }
    }
    return false;
}

void InstanceEndGuard::RecordClosedLeg(State::Repositories::IOrdersRepository& orders, Norv::Base::ITimeProvider& time,
                                       const OrderRecord& leg, const CloseOrderResult* result) {
    const auto now = time.GetUtcNow();
    OrderRecord closed = leg;
    closed.Status = "Closed";
    closed.ClosedAt = now;
    closed.UpdatedAt = now;
    // The realised figures come from the broker; none are made up when it gave none. A close of
    // the rest after parts (closed before a restart, or before the user took over) adds to theirs.
    if (result) {
        Engine::ClosePart rest;
        rest.Rest = true;
        rest.Price = result->ClosePrice;
        rest.Profit = result->Profit;
        rest.Commission = result->Commission;
        rest.Swap = result->Swap;
        Engine::ClosedParts::Book(closed, rest);
    }
    // The position is already gone at the broker: losing this write would make the leg look open,
    // so neither a stop nor one failed write keeps it from the ledger. The pause lets a busy or
    // briefly locked database recover between tries.
    for (int attempt = 1;; ++attempt) {
        try {
            orders.Upsert(closed, std::stop_token{});
            return;
        } catch (...) {
            if (attempt >= ClosedLegWriteAttempts) {
                throw;
            }
        }
        time.Delay(ClosedLegWritePause, std::stop_token{});
    }
}

GuardedEndOutcome InstanceEndGuard::EndByInformedOverride(const StrategyInstanceRecord& instance,
                                                          const std::vector<OrderRecord>& openLegs,
                                                          std::stop_token token) {
    State::Repositories::StrategyEventAppend entry;
    entry.StrategyInstanceId = instance.Id;
    entry.OccurredAt = m_time->GetUtcNow();
    entry.Kind = std::string(InformedOverrideKind);
    entry.Level = "Warning";
    entry.PayloadJson = BuildOverridePayload(openLegs);
    m_events->Append(entry, token);
    EndTerminal(instance, InformedOverrideReason, token);
    m_logger->LogWarning(EndedInformedOverrideEvent,
                         "Guarded End: instance {InstanceId} ended via informed-override with {OpenLegCount} open leg(s) "
                         "left for the user to close at the broker.",
                         instance.Id, static_cast<std::int32_t>(openLegs.size()));
    return GuardedEndOutcome::EndedInformedOverride;
}

void InstanceEndGuard::EndTerminal(const StrategyInstanceRecord& instance, std::string_view reason,
                                   std::stop_token token) {
    const auto now = m_time->GetUtcNow();
    m_instances->UpdateLayeredState(instance.Id, "Cancelled", now, instance.StartedAt, now, std::string(reason), token);
    m_instancesService->RefreshFromLedger(instance.Id, token);
}

} // namespace Norv::Vorerev::App::Services
