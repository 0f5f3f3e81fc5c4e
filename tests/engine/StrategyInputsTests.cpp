/*
 * Pins how the engine's command, event and result values compare, print and map to numbers. A
 * typical case builds a value and compares it with one that differs in a single field, or matches
 * its text and number exactly. No loop, clock or shared state is involved, so the tests can run in
 * any order. Equality follows content, except for the account list of a start request, which
 * compares by pointer.
 */
#include "Norv/Vorerev/Engine/Commands/ManualCloseResult.h"
#include "Norv/Vorerev/Engine/Commands/ManualOpenResult.h"
#include "Norv/Vorerev/Engine/Commands/StartHedgingRequest.h"
#include "Norv/Vorerev/Engine/Commands/StrategyContractVersion.h"
#include "Norv/Vorerev/Engine/Commands/StrategyInputEvents.h"
#include "Norv/Vorerev/Engine/Commands/StrategyLifecycleCommand.h"

#include <gtest/gtest.h>

namespace {

using namespace Norv::Vorerev::Engine;
using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Base::TimeSpan;
using Norv::Vorerev::Core::AccountId;
using Norv::Vorerev::Core::Symbol;

TEST(StrategyContractVersionTest, OnlyTheCurrentVersionIsRecoverable) {
    EXPECT_EQ(StrategyContractVersion::Current, 3);
    // A missing version counts as not recoverable, and so do both neighbours of 3, which rules out
    // an "at least" or "at most" comparison.
    const std::pair<std::optional<std::int32_t>, bool> cases[] = {
        {std::nullopt, false}, {2, false}, {3, true}, {4, false}, {0, false}, {-3, false}};
    for (const auto& [version, recoverable] : cases) {
        // The -99 only labels a failure of the missing-version case; no row of the table uses it
        // as a version.
        EXPECT_EQ(StrategyContractVersion::IsRecoverable(version), recoverable) << version.value_or(-99);
    }
}

TEST(ManualResultTest, OkIsSubmittedWithoutReasonAndDetailAndEqualsItself) {
    EXPECT_EQ(ManualOpenResult::Ok(), ManualOpenResult::Ok());
    EXPECT_EQ(ManualCloseResult::Ok(), ManualCloseResult::Ok());
    // An absent reason or detail prints as nothing after the equals sign, so the spaces in this
    // text matter.
    EXPECT_EQ(ManualOpenResult::Ok().ToString(), "ManualOpenResult { Submitted = True, RejectReason = , Detail = }");
    const ManualOpenResult none{false, ManualOrderRejectReason::NoActiveStrategy, "no_active_instance"};
    // Same flag and same reason: the detail text alone has to make the two results unequal.
    EXPECT_NE(none, (ManualOpenResult{false, ManualOrderRejectReason::NoActiveStrategy, "other"}));
    EXPECT_EQ(none, ManualOpenResult::Rejected(ManualOrderRejectReason::NoActiveStrategy, "no_active_instance"));
    EXPECT_EQ(none.ToString(),
              "ManualOpenResult { Submitted = False, RejectReason = NoActiveStrategy, Detail = no_active_instance }");
    EXPECT_EQ(static_cast<int>(ManualOrderRejectReason::InternalError), 99);
    EXPECT_EQ(ToString(static_cast<ManualOrderRejectReason>(0)), "0");  // 0 is not a member
}

TEST(StrategyInputsTest, InstantsAndCasesAreWhatMakeInputsDiffer) {
    const auto at = Instant::FromUtc(2024, 5, 1, 10, 0, 0);
    const Norv::Vorerev::Platforms::Abstractions::QuoteTick tick{Symbol("XAUUSD"), Decimal::Parse("2300.10"),
                                                                 Decimal::Parse("2300.30"), at};
    const QuoteTickEvent quote{at, AccountId("acc-a"), tick};
    EXPECT_NE(quote, (QuoteTickEvent{at + TimeSpan::FromMilliseconds(1), AccountId("acc-a"), tick}));
    // 10:00 UTC seen at an offset of eight hours reads 18:00 but is the same instant, so the
    // events stay equal.
    EXPECT_EQ(quote, (QuoteTickEvent{at.ToOffset(TimeSpan::FromHours(8)), AccountId("acc-a"), tick}));

    const StrategyLifecycleCommand stopUser = StopCommand{at, StopReason::UserStop};
    EXPECT_NE(stopUser, StrategyLifecycleCommand(StopCommand{at, StopReason::ConfigInvalid}));
    // Both commands carry the same instant and nothing else here, so only the case held by the
    // variant can tell them apart.
    EXPECT_NE(StrategyLifecycleCommand(PauseCommand{at}), StrategyLifecycleCommand(ResumeCommand{at}));
    EXPECT_EQ(ToString(stopUser), "StopCommand { At = 2024-05-01T10:00:00.0000000+00:00, Reason = UserStop }");

    const StrategyConnectionEvent down = AccountDisconnectedEvent{at, AccountId("acc-b"), "Reconnecting", at};
    EXPECT_NE(down, StrategyConnectionEvent(AccountConnected{at, AccountId("acc-b"), at}));
    EXPECT_EQ(AccountOf(down), AccountId("acc-b"));
    EXPECT_EQ(ToString(down), "AccountDisconnectedEvent { At = 2024-05-01T10:00:00.0000000+00:00, AccountId = acc-b, "
                              "Reason = Reconnecting, OccurredAt = 2024-05-01T10:00:00.0000000+00:00 }");
}

TEST(StrategyInputsTest, StopReasonValuesAndNamesAreTheStoredForm) {
    const std::pair<StopReason, const char*> cases[] = {
        {StopReason::UserStop, "UserStop"},
        {StopReason::OpenFailureStop, "OpenFailureStop"},
        {StopReason::EntryQualityFailureStop, "EntryQualityFailureStop"},
        {StopReason::CloseFailureStop, "CloseFailureStop"},
        {StopReason::ConfigInvalid, "ConfigInvalid"},
        {StopReason::InitializationFailed, "InitializationFailed"},
        {StopReason::SingleLegOpenFailed, "SingleLegOpenFailed"},
    };
    // Counts along with the table, so a row's position is its expected number: UserStop is 0 and
    // SingleLegOpenFailed is 6. Reordering the rows or inserting one in the middle changes what is
    // checked.
    int value = 0;
    for (const auto& [reason, name] : cases) {
        EXPECT_EQ(static_cast<int>(reason), value++);
        EXPECT_EQ(ToString(reason), name);
    }
}

TEST(StartHedgingRequestTest, TheAccountListComparesByIdentity) {
    // Both vectors are empty and so equal in content, but they are separate allocations; that
    // leaves the pointer as the sole difference.
    auto list = std::make_shared<const std::vector<std::shared_ptr<Norv::Vorerev::Platforms::Abstractions::IPlatformApi>>>();
    auto sameContent =
        std::make_shared<const std::vector<std::shared_ptr<Norv::Vorerev::Platforms::Abstractions::IPlatformApi>>>();
    const StartHedgingRequest a{{}, list, "tpl-hedging-default", "{}", "Gold"};
    StartHedgingRequest b = a;
    EXPECT_EQ(a, b);
    // Swaps just the pointer in the copy. A comparison by content would still call the two
    // requests equal.
    b.Accounts = sameContent;
    EXPECT_NE(a, b);
}

} // namespace
