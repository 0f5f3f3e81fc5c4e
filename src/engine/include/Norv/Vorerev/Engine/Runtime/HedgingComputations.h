#pragma once

#include "Norv/Base/Decimal.h"
#include "Norv/Base/Instant.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/Engine/Deciders/OrderRole.h"
#include "Norv/Vorerev/Engine/Deciders/OrderStatus.h"
#include "Norv/Vorerev/Engine/Hedging/AccountsConfig.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingExecutionSet.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingLeg.h"
#include "Norv/Vorerev/Engine/StateMachines/FlatSetEnd.h"
#include "Norv/Vorerev/Platforms/Abstractions/BrokerOrderPreflightResult.h"
#include "Norv/Vorerev/Platforms/Abstractions/OrderSubmitRequest.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::Engine {

// The synchronous helpers of the hedging strategy: roles, leg matching, set tests, instants,
// requests and the preflight texts. No state; every time is passed in.
class HedgingComputations {
public:
    static constexpr Norv::Base::TimeSpan CloseRetryBackoffStep = Norv::Base::TimeSpan::FromMilliseconds(250);
    static constexpr Norv::Base::TimeSpan CloseRetryBackoffCeiling = Norv::Base::TimeSpan::FromSeconds(2);

    // A for leg A's account, else B for leg B's, else C when leg C is enabled with that account.
    static std::optional<OrderRole> RoleOf(const AccountsConfig& accounts, std::string_view accountId);
    // Leg A first, then leg B. A leg without a ticket claims any order of its account.
    static std::optional<OrderRole> MatchLeg(const HedgingExecutionSet& set, std::string_view accountId,
                                             std::string_view brokerOrderId);
    static bool TryMatch(const std::optional<HedgingLeg>& leg, std::string_view accountId,
                         std::string_view brokerOrderId);

    static std::string InternalOrderId(const std::string& setId, OrderRole role);

    static bool BothLegsFilled(const HedgingExecutionSet& set) noexcept;
    static bool BothLegsClosed(const HedgingExecutionSet& set) noexcept;
    // What the set's legs say to the flat-set rule (EndOfFlatSet): a leg absent or never opened
    // means the set never held both.
    static StateMachines::FlatSetLegs FlatLegsOf(const HedgingExecutionSet& set) noexcept;
    static bool HasBothEntryFills(const HedgingExecutionSet& set) noexcept;
    // False without target roles; true for an empty list.
    static bool AllTargetClosed(const HedgingExecutionSet& set) noexcept;
    // InvalidOperationException without both fill prices.
    static Norv::Base::Decimal ActualEntryBasisPoints(const HedgingExecutionSet& set,
                                                      const Norv::Base::Decimal& pointSize);
    // min(250 ms x attempt, 2 s).
    static Norv::Base::TimeSpan EmergencyCloseRetryBackoff(int attempt);

    // The later one; a present value beats a missing one; on a tie the first.
    static std::optional<Norv::Base::Instant> Latest(const std::optional<Norv::Base::Instant>& a,
                                                     const std::optional<Norv::Base::Instant>& b);
    static Norv::Base::Instant LegOpenedAt(const HedgingLeg& leg);
    static Norv::Base::Instant SetOpenedAt(const HedgingExecutionSet& set, Norv::Base::Instant fallback);
    static std::optional<Norv::Base::Instant> SetClosedAt(const HedgingExecutionSet& set, Norv::Base::Instant fallback);

    // A market order for the leg's symbol, side and requested volume, stamped with now.
    static Platforms::Abstractions::OrderSubmitRequest MakeSubmitRequest(const HedgingLeg& leg, Norv::Base::Instant now);

    // "A XAUUSD: no money; B XAUUSD.m: rejected", or "rejected" when neither leg was refused.
    static std::string BuildPreflightRejectionText(const HedgingLeg& legA,
                                                   const Platforms::Abstractions::BrokerOrderPreflightResult& a,
                                                   const HedgingLeg& legB,
                                                   const Platforms::Abstractions::BrokerOrderPreflightResult& b);
    // Verdict of A, "|", verdict of B; a verdict is "OK", the message, or "?" without one.
    static std::string PreflightFingerprint(const Platforms::Abstractions::BrokerOrderPreflightResult& a,
                                            const Platforms::Abstractions::BrokerOrderPreflightResult& b);
    static std::string FormatNullableDecimal(const std::optional<Norv::Base::Decimal>& value);
};

} // namespace Norv::Vorerev::Engine
