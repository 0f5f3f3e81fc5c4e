/*
 * Follows the execution sets that a user's request touched until the ledger shows how they ended,
 * and raises a toast when a leg was refused or would not close. Watch records the sets,
 * CheckWatches reads their legs on a worker, and ApplyOutcomes settles the list once the results
 * are posted back. The shared state is m_watches, whose entries are matched by Id because a read
 * can come back after the list has changed. A set still in motion keeps its watch, so it is told
 * only after a later CheckWatches. The orphan-legs notice is independent of this and is worked out
 * from the position rows and the account links.
 */
#include "Strategies/StrategyInstanceViewModelParts.h"

#include "Norv/Vorerev/App/RunOffUiThread.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/OrphanLegsBanner.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/PositionRow.h"
#include "Norv/Vorerev/Core/OrderId.h"
#include "Norv/Vorerev/Engine/Deciders/OrderStatus.h"
#include "Norv/Vorerev/App/Services/LegStatus.h"

#include <algorithm>
#include <utility>

// The instance screen: what became of the user's requests, and the orphan-legs notice.

namespace Norv::Vorerev::App::ViewModels::Strategies {

using namespace InstanceViewParts;

using Services::StopOutcomeTeller;

void StrategyInstanceViewModel::UpdateOrphanLegsBanner() {
    Strategies::OrphanLegsBanner::Facts facts;
    facts.OpenLegs = m_positions->Count();
    // The cast is unchecked, so the positions list must hold nothing but PositionRow objects.
    for (QObject* object : m_positions->Rows()) {
        const auto* row = static_cast<const Strategies::PositionRow*>(object);
        if (row->LedgerStatus() != Engine::OrderStatus::CloseFailed) continue;
        // Refusals are told once per distinct reason: two legs that both failed with "Market
        // closed" add one entry, while a blank message only sets the flag.
        const QString reason = row->FailureMessage().trimmed();
        if (reason.isEmpty()) facts.RefusedWithoutReason = true;
        else if (!facts.Refusals.contains(reason)) facts.Refusals.append(reason);
    }
    // The row goes with the session at shut-down while a posted refresh may still run.
    if (m_row) {
        for (const Services::StrategyAccount* account : m_row->Accounts()) {
            if (account->Conn() != ConnState::Online) facts.AnyLinkDown = true;
        }
    }
    QString text = Strategies::OrphanLegsBanner::Text(facts, *m_settings);
    // An unchanged text raises nothing, so this can run on every refresh without making the view
    // update.
    if (text == m_orphanLegsBannerText) return;
    m_orphanLegsBannerText = std::move(text);
    Raise({"OrphanLegsBannerText"});
}

// ---- What became of a request

// One watched set as the ledger holds it now.
struct StrategyInstanceViewModel::SetOutcome {
    // The watch's Id rather than the set's, since one set may be watched both as an open and as a
    // close.
    std::uint64_t WatchId = 0;
    bool Sending = false;  // a send not yet answered
    bool Closing = false;  // a close under way
    bool Open = false;     // a leg open and not being closed
    std::vector<std::pair<std::string, std::string>> Refused;      // role, the broker's reason
    std::vector<std::pair<std::string, std::string>> CloseFailed;  // role, the broker's reason
};

// A set is watched at most once per kind. Asking again for the same kind keeps the first watch
// with its plan, and the check at the end still runs even when nothing was added.
void StrategyInstanceViewModel::Watch(WatchKind kind, const std::set<std::string>& setIds, const QString& plan) {
    for (const auto& setId : setIds) {
        const bool watched = std::any_of(m_watches.begin(), m_watches.end(), [&](const RequestWatch& watch) {
            return watch.Kind == kind && watch.SetId == setId;
        });
        if (!watched) m_watches.push_back(RequestWatch{++m_nextWatchId, kind, setId, plan});
    }
    CheckWatches();
}

void StrategyInstanceViewModel::CheckWatches() {
    if (IsDisposed() || m_watches.empty() || !m_orders) return;
    // The worker gets its own copies and never the view model itself, which may change or be
    // disposed of while the store is being read.
    auto watches = m_watches;
    auto orders = m_orders;
    auto events = m_events;
    auto logger = m_logger;
    auto shared = m_shared;
    // The store blocks: a worker reads, the UI queue tells.
    App::Detail::RunOnWorkerThenResumeHere(
        [watches, orders, events, logger, shared] {
            using Engine::OrderStatus;
            auto outcomes = std::make_shared<std::vector<SetOutcome>>();
            for (const auto& watch : watches) {
                // Each set is read under its own try. One that cannot be read yields no outcome,
                // so its watch stays and the next check reads it again.
                try {
                    SetOutcome outcome;
                    outcome.WatchId = watch.Id;
                    const auto legs = orders->ListByExecutionSet(watch.SetId);
                    std::vector<State::Repositories::StrategyEventRecord> log;
                    if (events) {
                        try {
                            log = events->ListByExecutionSet(watch.SetId);
                        } catch (const std::exception& error) {
                            // The reasons fall back to the orders' own.
                            logger->LogWarning("Events of set {SetId} could not be read: {Error}", watch.SetId,
                                               error.what());
                        }
                    }
                    // The flags add up over the legs: with leg A opened and leg B rejected, the
                    // outcome has Open set and one entry in Refused. A set without legs leaves
                    // everything unset, which ApplyOutcomes treats as settled with nothing to
                    // tell.
                    for (const auto& leg : legs) {
                        // A text naming no status reads as unconfirmed: nothing says where the leg stands.
                        switch (Services::LegStatus::FromStored(leg.Status)) {
                        case OrderStatus::Pending:
                        case OrderStatus::Submitted:
                        case OrderStatus::Unknown:
                        case OrderStatus::PartiallyFilled: outcome.Sending = true; break;
                        case OrderStatus::Closing: outcome.Closing = true; break;
                        // Kept apart from Open although the leg is not closed: a failed close ends
                        // a close watch, while an open leg keeps it waiting.
                        case OrderStatus::CloseFailed:
                            outcome.CloseFailed.emplace_back(StopOutcomeTeller::RoleLetter(leg.Role),
                                                             StopOutcomeTeller::FailureReason(leg, log, {"order.close_failed"}));
                            break;
                        case OrderStatus::OpenFailed:
                            outcome.Refused.emplace_back(
                                StopOutcomeTeller::RoleLetter(leg.Role), StopOutcomeTeller::FailureReason(leg, log, {"order.submit.rejected", "order.rejected"}));
                            break;
                        case OrderStatus::Opened:
                        case OrderStatus::ModifyTpSlPending:
                        case OrderStatus::ModifyTpSlFailed: outcome.Open = true; break;
                        case OrderStatus::Closed: break;
                        }
                    }
                    outcomes->push_back(std::move(outcome));
                } catch (const std::exception& error) {
                    logger->LogWarning("Legs of set {SetId} could not be read: {Error}", watch.SetId, error.what());
                }
            }
            // The results travel by this post, which is why the continuation passed after the
            // worker has nothing to do.
            PostGuarded(shared, [outcomes](StrategyInstanceViewModel& vm) { vm.ApplyOutcomes(*outcomes); });
        },
        [] {});
}

// Two checks may overlap and bring outcomes for the same watch. The first to settle it removes it,
// so the second finds no Id and the user is not told twice.
void StrategyInstanceViewModel::ApplyOutcomes(const std::vector<SetOutcome>& outcomes) {
    bool added = false;
    for (const auto& outcome : outcomes) {
        const auto found = std::find_if(m_watches.begin(), m_watches.end(),
                                        [&](const RequestWatch& watch) { return watch.Id == outcome.WatchId; });
        if (found == m_watches.end()) continue;  // an earlier look told it
        // A copy, because the erase below invalidates the iterator while the kind, set and plan
        // are still needed.
        const RequestWatch watch = *found;
        if (watch.Kind == WatchKind::Open) {
            // One unanswered leg holds back the whole set, so the refusals of all its legs come in
            // a single toast.
            if (outcome.Sending) continue;
            m_watches.erase(found);
            if (outcome.Refused.empty()) continue;
            const QByteArray plan = watch.Plan.toUtf8();
            const QByteArray reasons = LegReasons(outcome.Refused).toUtf8();
            ShowToast(StatusKind::Danger, FormatKey("ToastManualOpenFailedFmt",
                                                    {std::string(plan.constData(), plan.size()),
                                                     std::string(reasons.constData(), reasons.size())},
                                                    true));
            // With A opened and B refused, the toast names B and a close watch under a new Id
            // follows A. If every leg was refused, none of these holds and nothing more is
            // watched.
            if (outcome.Open || outcome.Closing || !outcome.CloseFailed.empty()) {
                // The leg the refusal left alone is closed again; a close that fails there is told too.
                m_watches.push_back(RequestWatch{++m_nextWatchId, WatchKind::Close, watch.SetId, {}});
                added = true;
            }
            continue;
        }
        // A close is told once none is under way and it either failed or left nothing open.
        if (outcome.Sending || outcome.Closing || (outcome.CloseFailed.empty() && outcome.Open)) continue;
        m_watches.erase(found);
        // A set that closed completely drops its watch without a toast.
        if (outcome.CloseFailed.empty()) continue;
        const QByteArray reasons = LegReasons(outcome.CloseFailed).toUtf8();
        ShowToast(StatusKind::Danger,
                  FormatKey("ToastSetNeedsAttentionFmt",
                            {watch.SetId, std::string(reasons.constData(), reasons.size())},
                            true));
    }
    // Run after the loop, so one fresh read of the ledger covers all the watches added in it.
    if (added) CheckWatches();
}

QString StrategyInstanceViewModel::LegReasons(const std::vector<std::pair<std::string, std::string>>& legs) const {
    std::vector<StopOutcomeTeller::Refusal> refusals;
    refusals.reserve(legs.size());
    for (const auto& [role, reason] : legs) refusals.push_back({role, reason});
    return StopOutcomeTeller::LegReasons(refusals, *m_settings);
}

} // namespace Norv::Vorerev::App::ViewModels::Strategies
