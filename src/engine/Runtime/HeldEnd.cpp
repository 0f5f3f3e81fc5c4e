/*
 * Turns an ended instance back into a paused one while it still has an open leg, and restores its
 * original end once it is flat. Hold packs the old status and reason into the end reason and
 * leaves the end time as it was; Of unpacks them. GiveBackIfFlat relies on Of to recognise a held
 * row before it writes the old end back.
 */
#include "Norv/Vorerev/Engine/Runtime/HeldEnd.h"

#include "Norv/Vorerev/Core/EnumNames.h"
#include "Norv/Vorerev/Engine/Hedging/OpenLegRule.h"
#include "Norv/Vorerev/Engine/Runtime/StrategyBase.h"
#include "Norv/Vorerev/Engine/StateMachines/StrategyInstanceStatus.h"
#include "Norv/Vorerev/State/Repositories/LayeredLifecycle.h"

#include <algorithm>

namespace Norv::Vorerev::Engine {

namespace {

// A waiting row's end reason carries the status it ended with: "held <status>[ <reason>]". Read
// only while the row is live, where no screen shows an end reason.
constexpr std::string_view HeldPrefix = "held ";

// Status Failed with reason "no quotes" becomes "held Failed no quotes"; without a reason it is
// "held Failed". The status must not contain a space, because Of splits at the first one.
std::string Pack(const std::string& status, const std::optional<std::string>& reason) {
    std::string packed(HeldPrefix);
    packed += status;
    if (reason) packed += ' ' + *reason;
    return packed;
}

} // namespace

std::optional<HeldEnd::End> HeldEnd::Of(const State::Repositories::StrategyInstanceRecord& row) {
    if (State::Repositories::IsEndedLifecycle(row.Lifecycle) || !row.EndReason ||
        !row.EndReason->starts_with(HeldPrefix)) {
        return std::nullopt;
    }
    const std::string_view rest = std::string_view(*row.EndReason).substr(HeldPrefix.size());
    // Only the first space after the prefix separates, so the reason may hold spaces itself. With
    // no space, the whole rest is the status and the reason stays unset.
    const auto cut = rest.find(' ');
    const std::string_view status = rest.substr(0, cut);
    const auto parsed = Core::TryParseEnum<StrategyInstanceStatus>(status);
    // Text that merely starts with the prefix is refused here unless a terminal status follows, so
    // a row is not restored to a status that is no end.
    if (!parsed || !StrategyBase::IsTerminal(*parsed)) return std::nullopt;
    End end{std::string(status), row.EndedAt, std::nullopt};
    if (cut != std::string_view::npos) end.EndReason = std::string(rest.substr(cut + 1));
    return end;
}

void HeldEnd::Hold(State::Repositories::IStrategyInstancesRepository& instances, std::string_view instanceId,
                   Norv::Base::Instant now, std::stop_token token) {
    const auto stored = instances.GetById(instanceId, token);
    // Only an ended row is held. A second call finds the row live and leaves it alone, which keeps
    // the packed reason from being packed again.
    if (!stored || !State::Repositories::IsEndedLifecycle(stored->Lifecycle)) return;
    instances.UpdateLayeredState(instanceId, ToString(StrategyInstanceStatus::Paused), now, std::nullopt,
                                 stored->EndedAt, Pack(stored->Status, stored->EndReason), std::move(token));
}

bool HeldEnd::GiveBackIfFlat(State::Repositories::IStrategyInstancesRepository& instances,
                             State::Repositories::IOrdersRepository& orders, std::string_view instanceId,
                             Norv::Base::Instant now, std::stop_token token) {
    const auto stored = instances.GetById(instanceId, token);
    if (!stored) return false;
    const auto end = Of(*stored);
    if (!end) return false;
    const auto rows = orders.ListByInstance(instanceId, token);
    // A single open row keeps the instance held; an instance without rows counts as flat.
    if (std::any_of(rows.begin(), rows.end(),
                    [](const State::Repositories::OrderRecord& each) { return OpenLegRule::IsOpen(each); })) {
        return false;
    }
    // Status, end time and reason go back as they were before the hold; only the update time is
    // new.
    instances.UpdateLayeredState(instanceId, end->Status, now, std::nullopt, end->EndedAt, end->EndReason,
                                 std::move(token));
    return true;
}

} // namespace Norv::Vorerev::Engine
