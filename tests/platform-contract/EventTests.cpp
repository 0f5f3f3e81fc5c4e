/*
 * Checks the value semantics of the platform event types: which order events may become a
 * liquidation event, when two events are equal and what text they print. A small builder makes
 * order events with a fixed id and time, so a test varies only the kind and the reason. Further
 * tests cover the account-change cases, the value type whose instances are all equal, and the
 * account lookup of a new registry, which is also called from several threads at once. The tests
 * share nothing but a constant account id, so they can run in any order.
 */
#include "Norv/Vorerev/Platforms/Abstractions/AccountsChangedEvent.h"
#include "Norv/Vorerev/Platforms/Abstractions/PlatformEvent.h"
#include "Norv/Vorerev/Platforms/Abstractions/PlatformRegistry.h"
#include "Norv/Vorerev/Platforms/Abstractions/Unit.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Testing/FakePlatform.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

using namespace Norv::Vorerev::Platforms::Abstractions;
using Norv::Base::Instant;
using Norv::Testing::FakePlatform;
using Norv::Vorerev::Core::AccountId;
using Norv::Vorerev::Core::OrderId;

const AccountId A1(std::string("A1"));

// The id and the time are fixed, so two events built from the same kind and reason compare equal.
OrderEvent MakeOrderEvent(OrderEventKind kind, std::optional<OrderCloseReason> reason) {
    return OrderEvent{.OrderId = OrderId(std::string("9001")), .Kind = kind,
                      .OccurredAt = Instant::FromUtc(2024, 2, 3, 4, 5, 6), .Reason = reason};
}

// Kind and reason are both required: the rows change one at a time from the accepted pair, and a
// missing reason is refused like a wrong one.
TEST(PlatformEventTests, LiquidationNeedsAClosedEventWithTheLiquidationReason) {
    struct Case {
        const char* Name;
        OrderEventKind Kind;
        std::optional<OrderCloseReason> Reason;
        bool Accepted;
    };
    const Case cases[] = {
        {"closed by liquidation", OrderEventKind::Closed, OrderCloseReason::Liquidation, true},
        {"closed by stop-loss", OrderEventKind::Closed, OrderCloseReason::StopLoss, false},
        {"closed without a reason", OrderEventKind::Closed, std::nullopt, false},
        {"cancelled for liquidation", OrderEventKind::Cancelled, OrderCloseReason::Liquidation, false},
        {"filled for liquidation", OrderEventKind::Filled, OrderCloseReason::Liquidation, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const OrderEvent event = MakeOrderEvent(c.Kind, c.Reason);
        if (c.Accepted) {
            const PlatformEvent::Liquidation liquidation(A1, event);
            EXPECT_EQ(liquidation.AccountId(), A1);
            EXPECT_EQ(liquidation.OccurredAt(), event.OccurredAt);
            EXPECT_EQ(liquidation.Event(), event);
            continue;
        }
        // The constructor itself must throw, so reaching ADD_FAILURE means a bad event got in. An
        // exception of another type is not caught here and fails the test as well.
        try {
            PlatformEvent::Liquidation refused(A1, event);
            ADD_FAILURE() << "accepted";
        } catch (const Norv::Base::ArgumentException& failure) {
            // The text and the parameter name are pinned exactly, so rewording the message in the
            // constructor breaks this test.
            EXPECT_EQ(failure.Message(), "Liquidation events must be closed order events with liquidation reason.");
            EXPECT_EQ(failure.ParamName(), "event");
        }
    }
}

TEST(PlatformEventTests, EqualityNeedsTheSameCaseAndEqualMembers) {
    const OrderEvent event = MakeOrderEvent(OrderEventKind::Closed, OrderCloseReason::Liquidation);
    // This order event carries the same account, time and inner event that the liquidation takes
    // from its arguments, leaving the case as the sole difference between the two.
    const PlatformEvent order = PlatformEvent::Order{A1, event.OccurredAt, event};
    const PlatformEvent liquidation = PlatformEvent::Liquidation(A1, event);
    EXPECT_EQ(order, (PlatformEvent::Order{A1, event.OccurredAt, event}));
    EXPECT_EQ(liquidation, PlatformEvent::Liquidation(A1, event));
    // Same account, time and order event, but another case.
    EXPECT_NE(order, liquidation);
    EXPECT_NE(order, (PlatformEvent::Order{AccountId(std::string("A2")), event.OccurredAt, event}));
    EXPECT_EQ(liquidation.AccountId(), A1);
    EXPECT_EQ(liquidation.OccurredAt(), event.OccurredAt);
    EXPECT_TRUE(liquidation.Is<PlatformEvent::Liquidation>());
    // Asking for a case the event does not hold gives a null pointer, not an exception.
    EXPECT_EQ(liquidation.As<PlatformEvent::Order>(), nullptr);
    // rfind with position 0 can match only at the start, so this is a prefix check: the fields
    // printed after Kind may change without failing it.
    EXPECT_EQ(order.ToString().rfind("Order { AccountId = A1, OccurredAt = 2024-02-03T04:05:06.0000000+00:00, "
                                     "Event = OrderEvent { OrderId = 9001, Kind = Closed",
                                     0),
              0u);
}

TEST(AccountsChangedEventTests, CasesCompareByCaseAndMember) {
    const auto platform = std::make_shared<FakePlatform>(A1);
    // It has the same account id as the first platform but is a separate object, which is what the
    // inequality below depends on.
    const auto twin = std::make_shared<FakePlatform>(A1);
    const AccountsChangedEvent removed = AccountsChangedEvent::Removed{A1};
    const AccountsChangedEvent added = AccountsChangedEvent::Added{platform};
    EXPECT_EQ(removed, AccountsChangedEvent(AccountsChangedEvent::Removed{AccountId(std::string("A1"))}));
    // Account ids are case-sensitive, so "a1" is another account than "A1".
    EXPECT_NE(removed, AccountsChangedEvent(AccountsChangedEvent::Removed{AccountId(std::string("a1"))}));
    EXPECT_EQ(added, AccountsChangedEvent(AccountsChangedEvent::Added{platform}));
    // Another platform object for the same account is another account binding.
    EXPECT_NE(added, AccountsChangedEvent(AccountsChangedEvent::Added{twin}));
    EXPECT_NE(added, removed);
    EXPECT_EQ(added.ToString(), "Added { Account = A1 }");
    EXPECT_EQ(removed.ToString(), "Removed { AccountId = A1 }");
}

TEST(UnitTests, AllValuesAreEqualAndHashToZero) {
    const Unit a;
    const Unit b{};
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.Hash(), 0u);
    EXPECT_EQ(std::hash<Unit>{}(b), 0u);
    EXPECT_EQ(a.ToString(), "Unit { }");
    // A set drops duplicates by hash and equality together, so the three values collapse into one
    // entry only when both agree.
    EXPECT_EQ(std::unordered_set<Unit>({a, b, Unit{}}).size(), 1u);
}

TEST(PlatformRegistryTests, AFreshRegistryKnowsNoAccount) {
    PlatformRegistry registry;
    for (const auto& id : {A1, AccountId(), AccountId(std::string(""))}) {
        SCOPED_TRACE(id.ToString());
        // An unknown id is answered with null, not with an exception.
        EXPECT_EQ(registry.GetByAccount(id), nullptr);
    }
    // Lookups from several threads are serialised and all come back.
    std::vector<std::thread> threads;
    std::atomic<int> answered{0};
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            for (int k = 0; k < 100; ++k) {
                if (registry.GetByAccount(A1) == nullptr) ++answered;
            }
        });
    }
    // The joins come before the count is read; 4 threads with 100 lookups each must give 400 null
    // answers.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(answered.load(), 400);
}

} // namespace
