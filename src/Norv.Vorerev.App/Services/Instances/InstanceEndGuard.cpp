/*
 * Ends a strategy instance that may still have open orders at a broker, and asks the user first
 * when it has any. End reads the ledger and shows a modal whose answer picks between closing the
 * legs and ending with them left open. Whether the session's engine currently runs this instance
 * decides who closes: the engine through its own stop, or this class leg by leg through the
 * closer. Ends made without the engine's stop go through EndTerminal, which writes the ledger and
 * then refreshes the instance; a close that leaves a leg open finishes in TellIncomplete.
 * Cancellation is rethrown ahead of each broader catch, so it is never taken for a failed leg or a
 * missing answer.
 */
#include "Norv/Vorerev/App/Services/Instances/InstanceEndGuard.h"

#include "Norv/Base/CompositeFormat.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Base/Text.h"
#include "Norv/Vorerev/App/Services/LegStatus.h"
#include "Norv/Vorerev/Engine/Commands/StopReason.h"
#include "Norv/Vorerev/Engine/Deciders/OrderStatus.h"
#include "Norv/Vorerev/Engine/Resume/UnrecordedBrokerOrders.h"
#include "Norv/Vorerev/Engine/Runtime/HeldEnd.h"
#include "Norv/Vorerev/State/Repositories/LayeredLifecycle.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <exception>
#include <optional>
#include <utility>

namespace Norv::Vorerev::App::Services {

using Norv::Base::OperationCanceledException;
using Norv::Base::Required;
using State::Repositories::OrderRecord;
using State::Repositories::StrategyInstanceRecord;
using ViewModels::Dialogs::ModalAlertKind;
using ViewModels::Dialogs::ModalAlertRequest;
using ViewModels::Dialogs::ModalAlertResult;

namespace {


QString Tr(const ITranslator& settings, const char* key) { return settings.Translate(QString::fromLatin1(key)); }

} // namespace

// Each dependency passes through Required under its own parameter name. The methods below
// dereference these members with no null check of their own, so a dependency added later needs the
// same treatment.
InstanceEndGuard::InstanceEndGuard(std::shared_ptr<State::Repositories::IStrategyInstancesRepository> instances,
                                   std::shared_ptr<State::Repositories::IOrdersRepository> orders,
                                   std::shared_ptr<State::Repositories::IStrategyEventsRepository> events,
                                   std::shared_ptr<IGlobalSession> session,
                                   std::shared_ptr<IInstanceLegCloser> closer,
                                   std::shared_ptr<ViewModels::Dialogs::IModalAlertService> modal,
                                   std::shared_ptr<IStrategyInstancesService> instancesService,
                                   std::shared_ptr<const ITranslator> settings,
                                   std::shared_ptr<Norv::Base::ITimeProvider> time,
                                   std::shared_ptr<Norv::Base::ILogger> logger)
    : m_instances(Required(std::move(instances), "instances")),
      m_orders(Required(std::move(orders), "orders")),
      m_events(Required(std::move(events), "events")),
      m_session(Required(std::move(session), "session")),
      m_closer(Required(std::move(closer), "closer")),
      m_modal(Required(std::move(modal), "modal")),
      m_instancesService(Required(std::move(instancesService), "instancesService")),
      m_settings(Required(std::move(settings), "settings")),
      m_time(Required(std::move(time), "time")),
      m_logger(Required(std::move(logger), "logger")) {}

// Uses the engine's own status rule, so this class and the engine agree on which orders still
// count as open.
bool InstanceEndGuard::IsOpenLeg(const OrderRecord& leg) noexcept { return Engine::IsOpenOrderStatus(leg.Status); }

// Names each leg by its broker ticket, or by its ledger id when it has none, so the event still
// tells which orders were left. A leg with ticket 123 and one without a ticket whose id is a1 give
// {"openLegs":["123","a1"]}, on one line because of the -1 indent.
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

// Throws on a blank id. Returns Unchanged for an unknown instance, for one already ended with no
// open legs, and when the question could not be put to the user; the other outcomes name the route
// that was taken.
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
    // Reads the ledger afresh on each call, so the same lambda gives the legs before the decision
    // and, handed to CloseAllThroughEngine, those still open after the stop. It captures locals by
    // reference and must not outlive this call.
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
    if (State::Repositories::IsEndedLifecycle(instance->Lifecycle) && listOpenLegs().empty()) {
        return GuardedEndOutcome::Unchanged;
    }

    const bool engineRuns = EngineRuns(instanceId);
    std::vector<OrderRecord> openLegs = listOpenLegs();
    if (openLegs.empty()) {
        if (engineRuns) {
            // The engine ends what it runs, with its own end in the ledger; a leg the ledger did
            // not show yet but the engine could not close leaves the instance to the user.
            const auto outcome = m_session->StopStrategy(Engine::StopReason::UserStop, token);
            // The ledger is read back before the outcome is looked at, so the instance is up to
            // date whether the stop ended it or left a leg to the user.
            m_instancesService->RefreshFromLedger(instanceId, token);
            if (outcome == Engine::StopOutcome::LeftToUser) return TellIncomplete(instanceId, false, token);
        } else {
            // No engine holds the instance here, so this ledger write is itself the end.
            EndTerminal(*instance, NoOpenLegsReason, token);
        }
        m_logger->LogInformation(EndedNoOpenLegsEvent,
                                 "Guarded End: instance {InstanceId} had no open legs; ended directly.", instanceId);
        return GuardedEndOutcome::EndedNoOpenLegs;
    }

    const auto openLegCount = static_cast<std::int32_t>(openLegs.size());
    ModalAlertResult choice = ModalAlertResult::Primary;
    // Up to this point the ledger and the broker have only been read, so a cancelled or failed
    // modal leaves the instance exactly as it was. The initial Primary is never acted on: Show
    // assigns an answer, or one of the catches leaves the method.
    try {
        choice = m_modal->Show(DecisionRequest(openLegCount), token);
    } catch (const OperationCanceledException&) {
        throw;
    } catch (...) {
        // Without the user's answer nothing may be decided for them; an engine running the
        // instance goes on managing its legs.
        m_logger->LogWarning(DecisionModalUnavailableEvent, std::current_exception(),
                             "Guarded End: instance {InstanceId} has {OpenLegCount} open leg(s) but the decision modal "
                             "could not be presented; ending NOTHING — instance stays parked (P0-3).",
                             instanceId, openLegCount);
        return GuardedEndOutcome::Unchanged;
    }
    // Only Secondary keeps the legs open. Any other answer goes on to closing them, so a further
    // kind of answer would close them too unless it gets its own branch.
    if (choice == ModalAlertResult::Secondary) {
        if (engineRuns) {
            // Detached rather than stopped, because the engine's stop would close the very legs
            // the user chose to keep.
            m_session->DetachStrategy(token);
        }
        return EndByInformedOverride(*instance, openLegs, token);
    }
    if (engineRuns) {
        return CloseAllThroughEngine(instanceId, openLegCount, listOpenLegs, token);
    }
    return CloseAll(*instance, openLegs, token);
}

// The session may be running a different instance, and StopStrategy and DetachStrategy take no id.
// Without the comparison of ids, ending a parked instance would stop or detach whichever one is
// running.
bool InstanceEndGuard::EngineRuns(const std::string& instanceId) const {
    const auto host = m_session->StrategyHost();
    if (!host || !host->IsRunning()) {
        return false;
    }
    const auto current = host->CurrentInstanceInfo();
    return current && current->InstanceId == instanceId;
}

// Success needs both the engine's Ended and a ledger, read again after the stop, with no open leg.
// If the engine says Ended but one of three legs still shows open, the result is
// CloseAllIncomplete. The count passed in was taken before the stop and serves the log only.
GuardedEndOutcome InstanceEndGuard::CloseAllThroughEngine(const std::string& instanceId, std::int32_t openLegCount,
                                                          const std::function<std::vector<OrderRecord>()>& listOpenLegs,
                                                          std::stop_token token) {
    // The engine's stop closes every open leg through its own close loop and books the set and the
    // instance as its rules say; a close beside it would race its own.
    const auto outcome = m_session->StopStrategy(Engine::StopReason::UserStop, token);
    m_instancesService->RefreshFromLedger(instanceId, token);
    // The engine's own word first: a stop that left a leg to the user is incomplete whatever the
    // ledger's rows say yet.
    if (outcome == Engine::StopOutcome::Ended && listOpenLegs().empty()) {
        m_logger->LogInformation(EndedAfterCloseAllEvent,
                                 "Guarded End: instance {InstanceId} closed {OpenLegCount} open leg(s) at the broker then "
                                 "ended.",
                                 instanceId, openLegCount);
        return GuardedEndOutcome::EndedAfterCloseAll;
    }
    // False because this route reads no send back, so the message is the general one about an
    // incomplete close.
    return TellIncomplete(instanceId, false, token);
}

// Tells the user that legs are still open and returns CloseAllIncomplete. It changes neither the
// ledger nor the instance, so callers write and refresh before calling it. The final Show stands
// outside the try: if it throws, the caller gets the exception and the error below is not logged.
GuardedEndOutcome InstanceEndGuard::TellIncomplete(const std::string& instanceId, bool unsettledSend,
                                                   std::stop_token token) {
    ModalAlertRequest acknowledgement;
    acknowledgement.Title = Tr(*m_settings, "EndCloseAllIncompleteTitle");
    // The broker's own words for a close it refused, as the leg's row shows them.
    QString refusal;
    // The broker's reason is an extra to the message. If the ledger cannot be read, the text goes
    // out without it rather than the user not being told at all.
    try {
        refusal = LegStatus::CloseRefusal(m_orders->ListByInstance(instanceId, token));
    } catch (const OperationCanceledException&) {
        throw;
    } catch (const std::exception&) {
        refusal.clear();
    }
    acknowledgement.Body = LegStatus::WithBrokerReason(
        Tr(*m_settings, unsettledSend ? "EndSendUnsettledBody" : "EndCloseAllIncompleteBody"), refusal, *m_settings);
    acknowledgement.PrimaryLabel = Tr(*m_settings, "ModalAcknowledge");
    acknowledgement.Kind = ModalAlertKind::ResidualPositions;
    // Only a primary label is set, so there is no choice to read and the result is dropped.
    m_modal->Show(acknowledgement, token);
    m_logger->LogError(CloseAllIncompleteEvent,
                       "Guarded End: instance {InstanceId} close-all incomplete; re-parked NeedsAttention (never "
                       "orphaned).",
                       instanceId);
    return GuardedEndOutcome::CloseAllIncomplete;
}

// Primary means close all and Secondary means the override. End acts on those positions, not on
// the texts, so swapping the labels here would swap what each button does.
ModalAlertRequest InstanceEndGuard::DecisionRequest(int openLegCount) const {
    // Kept as a named local because the string_view given to FormatIn points into its bytes.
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

// Closes the legs of an instance no engine runs. A leg that fails marks the pass as incomplete but
// does not stop it: if the second of three is refused, the first and third are still closed, the
// instance goes back to Paused and the result is CloseAllIncomplete.
GuardedEndOutcome InstanceEndGuard::CloseAll(const StrategyInstanceRecord& instance,
                                             const std::vector<OrderRecord>& openLegs, std::stop_token token) {
    const std::string& instanceId = instance.Id;
    bool allClosed = true;
    bool unsettledSend = false;
    for (const auto& open : openLegs) {
        // A stop between two legs leaves by exception: legs already closed stay closed, and the
        // instance's own record is written neither as ended nor as Paused.
        if (token.stop_requested()) {
            throw OperationCanceledException();
        }
        // A copy, since a read-back may replace it with the record that was adopted for the send.
        OrderRecord leg = open;
        if (!leg.PlatformOrderId || leg.PlatformOrderId->empty()) {
            // A send whose outcome is unknown may have opened an order: the broker's open orders
            // are read back by the send's rule, and one that fits it is the leg's to close.
            std::optional<SendReadBack> read;
            // A throw leaves `read` empty, which the checks below count as unsettled and never as
            // proof that the order did not open.
            try {
                read = m_closer->ReadBackSend(leg, token);
            } catch (const OperationCanceledException&) {
                throw;
            } catch (...) {
                m_logger->LogError(LegCloseThrewEvent, std::current_exception(),
                                   "Guarded End: instance {InstanceId} leg {LegId}: its send could not be read back.",
                                   instanceId, leg.Id);
            }
            // Both conditions are needed: within the window a send that matches nothing may still
            // be carried out. The comparison is strict, so a send exactly as old as the window
            // still counts as unsettled.
            if (read && read->What == SendReadBack::Kind::NoneFits &&
                m_time->GetUtcNow() - leg.CreatedAt > Engine::LateExecutionWindow) {
                // Past the window no broker carries the send out: it never opened, and the End
                // can go on instead of waiting on it for good.
                m_closer->BookNeverOpened(leg, token);
                // allClosed stays as it is, because a leg that never opened leaves nothing to
                // close and must not hold up the end.
                continue;
            }
            // Takes what is left: a failed read-back, a send still inside the window, or any
            // result without an adopted leg. There is no ticket to close by, so the leg is
            // skipped; allClosed holds back the end, and unsettledSend picks the message saying
            // so.
            if (!read || read->What != SendReadBack::Kind::Adopted || !read->Leg) {
                allClosed = false;
                unsettledSend = true;
                m_logger->LogWarning(LegNoTicketEvent,
                                     "Guarded End: instance {InstanceId} leg {LegId} has no broker ticket and no single "
                                     "order at its broker fits its send; it may still open.",
                                     instanceId, leg.Id);
                continue;
            }
            // From here on the ticket is dereferenced by the log calls, so an adopted record has
            // to carry one.
            leg = *read->Leg;
        }
        try {
            if (!m_closer->CloseWithRetry(leg, token)) {
                allClosed = false;
                m_logger->LogWarning(LegCloseRejectedEvent,
                                     "Guarded End: instance {InstanceId} ticket {Ticket} on {AccountId} stays open "
                                     "after its closes.",
                                     instanceId, *leg.PlatformOrderId, leg.AccountId.ToString());
            }
        } catch (const OperationCanceledException&) {
            throw;
        } catch (...) {
            // A close that threw proves nothing about the order, so the leg counts as still open
            // and the loop moves on to the next.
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
    // An end a late order holds stays held: the close of that order gives it back.
    const auto now = m_time->GetUtcNow();
    // Without a held end both end fields are written empty, so an instance that came in already
    // recorded as ended does not return to Paused with its old end time and reason.
    const bool held = Engine::HeldEnd::Of(instance).has_value();
    m_instances->UpdateLayeredState(instanceId, "Paused", now, instance.StartedAt,
                                    held ? instance.EndedAt : std::nullopt, held ? instance.EndReason : std::nullopt,
                                    token);
    m_instancesService->RefreshFromLedger(instanceId, token);
    return TellIncomplete(instanceId, unsettledSend, token);
}

// Closes nothing at the broker. The legs stay open there, and the event's payload keeps the list
// of them.
GuardedEndOutcome InstanceEndGuard::EndByInformedOverride(const StrategyInstanceRecord& instance,
                                                          const std::vector<OrderRecord>& openLegs,
                                                          std::stop_token token) {
    State::Repositories::StrategyEventAppend entry;
    entry.StrategyInstanceId = instance.Id;
    entry.OccurredAt = m_time->GetUtcNow();
    entry.Kind = std::string(InformedOverrideKind);
    entry.Level = "Warning";
    entry.PayloadJson = BuildOverridePayload(openLegs);
    // Appended before the terminal write: if this throws, the instance is not ended, so no
    // override takes effect without its event.
    m_events->Append(entry, token);
    EndTerminal(instance, InformedOverrideReason, token);
    m_logger->LogWarning(EndedInformedOverrideEvent,
                         "Guarded End: instance {InstanceId} ended via informed-override with {OpenLegCount} open leg(s) "
                         "left for the user to close at the broker.",
                         instance.Id, static_cast<std::int32_t>(openLegs.size()));
    return GuardedEndOutcome::EndedInformedOverride;
}

// One reading of the clock serves as both the update time and the end time, and the start time is
// carried over unchanged. The write comes before the refresh, which takes its figures from the
// ledger; the reason tells which of the three routes ended the instance.
void InstanceEndGuard::EndTerminal(const StrategyInstanceRecord& instance, std::string_view reason,
                                   std::stop_token token) {
    const auto now = m_time->GetUtcNow();
    m_instances->UpdateLayeredState(instance.Id, "Cancelled", now, instance.StartedAt, now, std::string(reason), token);
    m_instancesService->RefreshFromLedger(instance.Id, token);
}

} // namespace Norv::Vorerev::App::Services
