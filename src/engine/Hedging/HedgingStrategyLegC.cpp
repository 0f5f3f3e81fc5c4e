#include "Norv/Vorerev/Engine/Hedging/HedgingStrategy.h"

#include "Norv/Base/ExceptionName.h"

#include "Norv/Vorerev/Core/AccountId.h"
#include "Norv/Vorerev/Core/RecordPrinter.h"
#include "Norv/Vorerev/Engine/Deciders/EventLegCDecider.h"
#include "Norv/Vorerev/Engine/Runtime/HedgingComputations.h"


#include <algorithm>
#include <exception>
#include <string>
#include <utility>

// Leg C is fire-and-forget: once its order is sent the strategy books no order row, keeps no leg
// and never modifies or closes it. The configured take-profit and stop-loss distances of leg C are
// therefore not applied; the order goes out without either.

namespace Norv::Vorerev::Engine::Hedging {

namespace Abs = Platforms::Abstractions;
using Norv::Base::Decimal;
using Norv::Base::Instant;

namespace {

// The failure's type name without its namespace, and its message.
std::pair<std::string, std::string> DescribeFailure(const std::exception_ptr& failure) {
    return {Norv::Base::ExceptionName(failure), Norv::Base::ExceptionMessage(failure)};
}

bool Present(const std::optional<std::string>& text) noexcept { return text && !text->empty(); }

} // namespace

std::string HedgingStrategy::PendingEventLegC::ToString() const {
    return Core::RecordPrinter("PendingEventLegC")
        .Add("OpenAt", OpenAt)
        .Add("Side", Side)
        .Add("SourceExecutionSetId", SourceExecutionSetId)
        .Add("SourceMode", SourceMode)
        .Add("FollowedRole", FollowedRole)
        .Add("TriggerEvent", TriggerEvent)
        .Finish();
}

bool HedgingStrategy::HasPostTerminalWork() const { return !m_pendingEventLegCs.empty(); }

ExecutionSetSnapshot HedgingStrategy::BuildExecutionSetSnapshotForEventC(const HedgingExecutionSet& set) const {
    const auto state = m_state.Load();
    ExecutionSetSnapshot snapshot;
    snapshot.ExecutionSetId = set.Id;
    snapshot.Direction = set.Direction;
    snapshot.OpenedAt = HedgingComputations::SetOpenedAt(set, set.CreatedAt);
    snapshot.A = BuildLegSnapshot(set.A, state->LastQuoteA);
    snapshot.B = BuildLegSnapshot(set.B, state->LastQuoteB);
    // The leg's profit is a money figure of the close rule; the side ranking uses points, from
    // the latest quote of each leg's account (its fill price without one) whether or not the
    // leg is closed by now: the rule ranks the legs by the market's move since they opened.
    const std::pair<std::optional<OrderFillSnapshot>*, const std::optional<Abs::QuoteTick>*> legs[] = {
        {&snapshot.A, &state->LastQuoteA}, {&snapshot.B, &state->LastQuoteB}};
    for (const auto& [leg, quote] : legs) {
        if (!*leg) continue;
        (*leg)->CurrentProfit.reset();
        (*leg)->ProfitReadAt.reset();
        (*leg)->CurrentPrice = QuoteAtSide(*quote, (*leg)->Side == Abs::OrderSide::Buy).value_or((*leg)->OpenPrice);
    }
    return snapshot;
}

void HedgingStrategy::TryScheduleEventLegC(EventLegCTriggerEvent trigger, const HedgingExecutionSet& sourceSet,
                                           Instant now, std::stop_token token) {
    const auto& settings = Settings();
    const auto* account = settings.Accounts && settings.Accounts->C ? &*settings.Accounts->C : nullptr;
    if (!settings.EventLegC || !settings.EventLegC->Enabled || !account || !account->Enabled ||
        !Present(account->AccountInstanceId)) {
        return;
    }
    const Decimal pointSize = settings.Instrument ? settings.Instrument->PointSize : Decimal(1);
    const auto decision = Deciders::EventLegCDecider::Evaluate(
        *settings.EventLegC, trigger, BuildExecutionSetSnapshotForEventC(sourceSet), pointSize, now);

    using Decision = Deciders::EventLegCDecision;
    if (const auto* skip = decision.TryGet<Decision::Skip>()) {
        AppendEvent(HedgingLedgerEvents::EventLegCSkipped(trigger, skip->Reason), token);
        return;
    }
    const auto& open = *decision.TryGet<Decision::OpenAt>();
    m_pendingEventLegCs.push_back(
        PendingEventLegC{open.At, open.Side, sourceSet.Id, open.SourceMode, open.FollowedRole, trigger});
    AppendEvent(HedgingLedgerEvents::EventLegCScheduled(trigger, open.At, open.Side, open.SourceMode, open.FollowedRole),
                token);
}

void HedgingStrategy::ProcessPendingEventLegCs(Instant now, std::stop_token token) {
    std::vector<PendingEventLegC> due;
    for (const auto& pending : m_pendingEventLegCs) {
        if (pending.OpenAt <= now) due.push_back(pending);
    }
    for (const auto& pending : due) {
        // Off the list before it goes out: an entry is sent at most once, whatever happens next.
        const auto at = std::find(m_pendingEventLegCs.begin(), m_pendingEventLegCs.end(), pending);
        if (at != m_pendingEventLegCs.end()) m_pendingEventLegCs.erase(at);
        SubmitEventLegC(pending, now, token);
    }
}

void HedgingStrategy::SubmitEventLegC(const PendingEventLegC& pending, Instant, std::stop_token token) {
    const auto& accounts = Settings().Accounts;
    const auto* account = accounts && accounts->C ? &*accounts->C : nullptr;
    if (!account || !account->Enabled || !Present(account->AccountInstanceId) || !Present(account->Symbol) ||
        !account->VolumeLots) {
        AppendEvent(HedgingLedgerEvents::EventLegCOpenFailedConfigDisabled(), token);
        return;
    }

    Abs::OrderSubmitRequest request;
    request.Symbol = Core::Symbol(*account->Symbol);
    request.Side = pending.Side;
    request.Volume = *account->VolumeLots;
    request.Type = Abs::OrderType::Market;
    request.RequestedAt = TimeProvider()->GetUtcNow();

    m_ledger.CommitHeld(token);
    try {
        const auto result = m_commands->SubmitOrder(Core::AccountId(*account->AccountInstanceId), request, token);
        const std::optional<std::string> brokerOrderId =
            result.OrderId ? std::optional<std::string>(result.OrderId->ToString()) : std::nullopt;
        AppendEvent(result.Status == Abs::BrokerOrderSubmitStatus::Submitted
                        ? HedgingLedgerEvents::EventLegCOpened(pending.Side, pending.SourceExecutionSetId,
                                                               brokerOrderId, result.Status)
                        : HedgingLedgerEvents::EventLegCOpenFailed(pending.Side, pending.SourceExecutionSetId,
                                                                   brokerOrderId, result.Status),
                    token);
    } catch (...) {
        // A cancelled loop is recorded like any other failure; nothing is retried.
        const auto [type, message] = DescribeFailure(std::current_exception());
        AppendEvent(HedgingLedgerEvents::EventLegCOpenFailedException(type, message), token);
    }
}

} // namespace Norv::Vorerev::Engine::Hedging
