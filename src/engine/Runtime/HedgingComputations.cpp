/*
 * Stateless calculations on a hedging set and its legs, with results that depend only on the
 * arguments. They tie a broker's account and ticket to a leg, judge whether the legs are filled,
 * closed or flat, choose the times that stand for the whole set, and build requests, retry delays
 * and rejection texts. Missing legs, prices and times are ordinary input here; only the entry
 * basis insists on complete data and throws.
 */
#include "Norv/Vorerev/Engine/Runtime/HedgingComputations.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/Text.h"
#include "Norv/Vorerev/Core/AccountTicket.h"
#include "Norv/Vorerev/Engine/Deciders/BasisCalculator.h"

#include <algorithm>

namespace Norv::Vorerev::Engine {

namespace Abs = Platforms::Abstractions;
using Norv::Base::Instant;

// Roles are tested in the order A, B, C, so an account configured twice gets the first one. C
// counts only while it is enabled and has an account id.
std::optional<OrderRole> HedgingComputations::RoleOf(const AccountsConfig& accounts, std::string_view accountId) {
    if (accounts.A && accounts.A->AccountInstanceId == accountId) {
        return OrderRole::A;
    }
    if (accounts.B && accounts.B->AccountInstanceId == accountId) {
        return OrderRole::B;
    }
    if (accounts.C && accounts.C->Enabled && accounts.C->AccountInstanceId &&
        *accounts.C->AccountInstanceId == accountId) {
        return OrderRole::C;
    }
    return std::nullopt;
}

// A leg without a ticket matches whatever order its account reports, so an event that arrives
// before the ticket is stored still finds its leg. Once the ticket is known, it must be the same
// one.
bool HedgingComputations::TryMatch(const std::optional<HedgingLeg>& leg, std::string_view accountId,
                                   std::string_view brokerOrderId) {
    if (!leg || leg->AccountId != accountId) {
        return false;
    }
    return !leg->PlatformOrderId || Core::SameTicket(leg->PlatformOrderId->ToString(), brokerOrderId);
}

// A is tried first: if both legs are on one account and neither has a ticket yet, the event goes
// to A. Role C is not looked at.
std::optional<OrderRole> HedgingComputations::MatchLeg(const HedgingExecutionSet& set, std::string_view accountId,
                                                       std::string_view brokerOrderId) {
    if (TryMatch(set.A, accountId, brokerOrderId)) {
        return OrderRole::A;
    }
    if (TryMatch(set.B, accountId, brokerOrderId)) {
        return OrderRole::B;
    }
    return std::nullopt;
}

// Built from the set and the role alone, so a repeated call names the same order again.
std::string HedgingComputations::InternalOrderId(const std::string& setId, OrderRole role) {
    return setId + "-" + ToString(role);
}

// Looks at the present status, so this turns false again as soon as one leg leaves Opened.
// HasBothEntryFills looks at the prices instead and does not depend on the status.
bool HedgingComputations::BothLegsFilled(const HedgingExecutionSet& set) noexcept {
    return set.A && set.B && set.A->Status == OrderStatus::Opened && set.B->Status == OrderStatus::Opened;
}

// A leg that failed to open does not count as closed here, unlike in AllTargetClosed.
bool HedgingComputations::BothLegsClosed(const HedgingExecutionSet& set) noexcept {
    return set.A && set.B && set.A->Status == OrderStatus::Closed && set.B->Status == OrderStatus::Closed;
}

// Meant for a set already known to be flat: a leg that is still open is not noticed and would give
// BothClosed. A missing leg counts as one that never opened.
StateMachines::FlatSetLegs HedgingComputations::FlatLegsOf(const HedgingExecutionSet& set) noexcept {
    const auto neverOpened = [](const std::optional<HedgingLeg>& leg) {
        return !leg || leg->Status == OrderStatus::OpenFailed;
    };
    return neverOpened(set.A) || neverOpened(set.B) ? StateMachines::FlatSetLegs::OneNeverOpened
                                                    : StateMachines::FlatSetLegs::BothClosed;
}

bool HedgingComputations::HasBothEntryFills(const HedgingExecutionSet& set) noexcept {
    return set.A && set.B && set.A->FilledPrice && set.B->FilledPrice;
}

// No target list means false, but an empty list gives true, because all_of holds for an empty
// range.
bool HedgingComputations::AllTargetClosed(const HedgingExecutionSet& set) noexcept {
    if (!set.TargetCloseRoles) {
        return false;
    }
    return std::all_of(set.TargetCloseRoles->begin(), set.TargetCloseRoles->end(), [&](OrderRole role) {
        // Every role other than A is read as leg B. A target whose leg is missing makes the result
        // false.
        const auto& leg = role == OrderRole::A ? set.A : set.B;
        // A target whose order never opened at its broker is as flat as a closed one.
        return leg && (leg->Status == OrderStatus::Closed || leg->Status == OrderStatus::OpenFailed);
    });
}

// Needs the fill price of both legs; check HasBothEntryFills first where one may be missing.
Norv::Base::Decimal HedgingComputations::ActualEntryBasisPoints(const HedgingExecutionSet& set,
                                                                const Norv::Base::Decimal& pointSize) {
    if (!HasBothEntryFills(set)) {
        throw Norv::Base::InvalidOperationException("Both legs must be filled before entry basis can be calculated.");
    }
    return Deciders::BasisCalculator::EntryBasisPoints(set.Direction, *set.A->FilledPrice, *set.B->FilledPrice,
                                                       pointSize);
}

// Grows in a straight line, 250 ms per attempt: attempt 1 gives 250 ms, 4 gives 1000 ms, and from
// 8 on the product stays at 2000 ms before the ceiling is applied. Zero or a negative attempt
// gives no delay.
Norv::Base::TimeSpan HedgingComputations::EmergencyCloseRetryBackoff(int attempt) {
    const auto capped = std::clamp(attempt, 0, 8);  // 8 steps already reach the ceiling
    return std::min(Norv::Base::TimeSpan::FromMilliseconds(250LL * capped), CloseRetryBackoffCeiling);
}

// One missing time yields the other; the result is empty only if both are missing.
std::optional<Instant> HedgingComputations::Latest(const std::optional<Instant>& a, const std::optional<Instant>& b) {
    if (a && b) {
        return *a < *b ? b : a;
    }
    return a ? a : b;
}

Instant HedgingComputations::LegOpenedAt(const HedgingLeg& leg) { return leg.OpenedAt.value_or(leg.CreatedAt); }

// A set counts as open from its later leg: A at 10:00:01 and B at 10:00:03 give 10:00:03. If only
// one leg has an open time, that one is used. With none, the creation time of A, then of B, then
// the fallback steps in.
Instant HedgingComputations::SetOpenedAt(const HedgingExecutionSet& set, Instant fallback) {
    if (const auto opened = Latest(set.A ? set.A->OpenedAt : std::nullopt, set.B ? set.B->OpenedAt : std::nullopt)) {
        return *opened;
    }
    if (set.A) {
        return set.A->CreatedAt;
    }
    if (set.B) {
        return set.B->CreatedAt;
    }
    return fallback;
}

// Empty unless the set itself is Closed, even if both legs carry close times. A Closed set without
// such times gets the fallback, so it still has an end.
std::optional<Instant> HedgingComputations::SetClosedAt(const HedgingExecutionSet& set, Instant fallback) {
    if (set.Status != ExecutionSetStatus::Closed) {
        return std::nullopt;
    }
    const auto closed = Latest(set.A ? set.A->ClosedAt : std::nullopt, set.B ? set.B->ClosedAt : std::nullopt);
    return closed ? *closed : fallback;
}

// Asks for the requested volume, not a filled one, and is stamped with the time of this attempt
// rather than the leg's creation.
Abs::OrderSubmitRequest HedgingComputations::MakeSubmitRequest(const HedgingLeg& leg, Instant now) {
    Abs::OrderSubmitRequest request;
    request.Symbol = Core::Symbol(leg.Symbol);
    request.Side = leg.Side;
    request.Volume = leg.RequestedVolume;
    request.Type = Abs::OrderType::Market;
    request.RequestedAt = now;
    return request;
}

namespace {

void AddPreflightRejectionPart(std::vector<std::string>& parts, const HedgingLeg& leg,
                               const Abs::BrokerOrderPreflightResult& result) {
    if (result.IsAllowed) {
        return;
    }
    // A message that is missing or only blanks ends up empty, and the text then says "rejected"
    // instead of stopping after the colon.
    std::string message = result.Message ? std::string(Norv::Base::Trim(*result.Message)) : std::string();
    parts.push_back(ToString(leg.Role) + " " + leg.Symbol + ": " + (message.empty() ? "rejected" : message));
}

// Keeps the message untrimmed, and uses "?" for a refusal without one, so that it still differs
// from "OK".
std::string Verdict(const Abs::BrokerOrderPreflightResult& result) {
    if (result.IsAllowed) {
        return "OK";
    }
    return result.Message ? *result.Message : "?";
}

} // namespace

// Only refused legs appear, A before B, joined by "; ". If both were allowed, the text is the bare
// word "rejected", so the caller does not get an empty string.
std::string HedgingComputations::BuildPreflightRejectionText(const HedgingLeg& legA,
                                                             const Abs::BrokerOrderPreflightResult& a,
                                                             const HedgingLeg& legB,
                                                             const Abs::BrokerOrderPreflightResult& b) {
    std::vector<std::string> parts;
    AddPreflightRejectionPart(parts, legA, a);
    AddPreflightRejectionPart(parts, legB, b);
    if (parts.empty()) {
        return "rejected";
    }
    std::string text = parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i) {
        text += "; " + parts[i];
    }
    return text;
}

// Two allowed legs give "OK|OK". Roles and symbols are not part of the text, so equal fingerprints
// mean equal verdicts, not the same pair of legs.
std::string HedgingComputations::PreflightFingerprint(const Abs::BrokerOrderPreflightResult& a,
                                                      const Abs::BrokerOrderPreflightResult& b) {
    return Verdict(a) + "|" + Verdict(b);
}

std::string HedgingComputations::FormatNullableDecimal(const std::optional<Norv::Base::Decimal>& value) {
    return value ? value->ToString() : std::string("null");
}

} // namespace Norv::Vorerev::Engine
