#include "HedgingStrategyTestsFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace Norv::Vorerev::Engine;
using namespace Norv::Vorerev::Engine::Testing;
using Abs::OrderEventKind;

using HedgingFillTests = HedgingStrategyFixture;

TEST_F(HedgingFillTests, EveryOrderEventGetsItsRowAndOnlyAcceptedFillsMoveALeg) {
    auto& strategy = Started();
    OpeningQuotes();
    m_events->Clear();
    const std::string ticketA = TicketOf(OrderRole::A);

    // A stranger's event, with a set held, still gets its row, without an order id.
    strategy.OnOrderEvent(Event("stranger", "9", OrderEventKind::Filled), {});
    auto partial = Event(AccountA, ticketA, OrderEventKind::PartialFill);
    strategy.OnOrderEvent(partial, {});
    EXPECT_EQ(Set().A->Status, OrderStatus::Submitted);

    auto fill = Event(AccountA, ticketA, OrderEventKind::Filled);  // no volume, no price
    strategy.OnOrderEvent(fill, {});
    EXPECT_EQ(Set().A->Status, OrderStatus::Opened);
    EXPECT_EQ(Set().A->FilledVolume, D("0.10"));  // the requested volume stands in
    EXPECT_FALSE(Set().A->FilledPrice);
    EXPECT_EQ(Set().A->OpenedAt, fill.Event.OccurredAt);
    // Leg B still submitted: the set stays Opening and no set or status row is written.
    EXPECT_EQ(Set().Status, ExecutionSetStatus::Opening);
    EXPECT_EQ(m_sets->GetById("SI-1-set-1")->Status, "Opening");
    EXPECT_EQ(m_orders->GetById("SI-1-set-1-A")->Status, "Opened");

    auto again = Event(AccountA, ticketA, OrderEventKind::Filled, D("1990"));
    again.Event.FilledVolume = D("0.05");
    strategy.OnOrderEvent(again, {});
    EXPECT_EQ(Set().A->FilledVolume, D("0.10"));  // a repeated fill changes nothing, and gets no row

    const auto rows = m_events->Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].Kind, "order.filled");
    EXPECT_FALSE(rows[0].OrderId);
    EXPECT_EQ(*rows[0].PayloadJson, R"({"account":"stranger","brokerOrderId":"9","kind":"Filled"})");
    EXPECT_EQ(rows[1].Kind, "order.partialfill");
    EXPECT_EQ(*rows[1].PayloadJson, R"({"account":"hedge_leg_a","brokerOrderId":")" + ticketA + R"(","kind":"PartialFill"})");
    EXPECT_EQ(rows[1].OrderId, "SI-1-set-1-A");
    EXPECT_EQ(rows[1].ExecutionSetId, "SI-1-set-1");
    EXPECT_EQ(rows[2].Kind, "order.filled");
}

TEST_F(HedgingFillTests, BeforeItsTicketIsKnownALegClaimsAnyOrderOfItsAccount) {
    auto& strategy = Started();
    m_a->EnqueuePlaceOrderResult(Abs::BrokerOrderSubmitResult{Abs::BrokerOrderSubmitStatus::Submitted, std::nullopt,
                                                              m_clock->GetUtcNow(), std::nullopt, std::nullopt,
                                                              std::nullopt, std::nullopt});
    OpeningQuotes();
    ASSERT_FALSE(Set().A->PlatformOrderId);
    auto fill = Event(AccountA, "whatever", OrderEventKind::Filled, D("2000"));
    fill.Event.Volume = D("0.08");
    strategy.OnOrderEvent(fill, {});
    EXPECT_EQ(Set().A->Status, OrderStatus::Opened);
    EXPECT_EQ(Set().A->FilledVolume, D("0.08"));
}

TEST_F(HedgingFillTests, BothFillsWithEnoughEdgeOpenTheSetAndResetBothCounters) {
    struct Case {
        const char* fillB;
        bool manual;
        bool opens;
    };
    // Edge = (B fill - A fill) / 0.01 against a minimum of 15 points.
    int instance = 0;
    for (const auto& c : std::vector<Case>{{"2000.50", false, true},
                                           {"2000.15", false, true},  // exactly the minimum
                                           {"2000.14", false, false},
                                           {"2000.00", true, true}}) {  // a manual open skips the guard
        SCOPED_TRACE(c.fillB);
        m_events->Clear();
        const std::string id = "SI-" + std::to_string(++instance);
        auto& strategy = Started(id);
        if (c.manual) {
            m_strategy->OnQuote(Quote(AccountA, "1999.90", "2000.00"), {});
            m_strategy->OnQuote(Quote(AccountB, "1999.95", "2000.05"), {});  // no opportunity
            ASSERT_TRUE(strategy.OpenExecutionSet(HedgingDirection::ALongBShort, D("0"), m_clock->GetUtcNow(), {},
                                                  false, true));
            strategy.OnOrderEvent(Event(AccountA, TicketOf(OrderRole::A), OrderEventKind::Filled, D("2000.00")), {});
            strategy.OnOrderEvent(Event(AccountB, TicketOf(OrderRole::B), OrderEventKind::Filled, D(c.fillB)), {});
        } else {
            OpenAndFill("2000.00", c.fillB);
        }
        if (c.opens) {
            EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Hedging);
            EXPECT_EQ(Set().Status, ExecutionSetStatus::Hedging);
            EXPECT_EQ(m_events->Kinds().back(), "execution_set.opened");
            EXPECT_EQ(*m_events->Rows().back().PayloadJson, R"({"setId":")" + id + R"(-set-1"})");
            EXPECT_EQ(m_sets->GetById(id + "-set-1")->Status, "Hedging");
            EXPECT_EQ(m_instances->GetById(id)->Status, "Hedging");
            EXPECT_EQ(State().ConsecutiveOpenFailures, 0);
            EXPECT_EQ(State().ConsecutiveEntryQualityFailures, 0);
        } else {
            EXPECT_EQ(State().ConsecutiveEntryQualityFailures, 1);
            EXPECT_TRUE(m_events->OfKind("execution_set.opened").empty());
        }
    }
}

TEST_F(HedgingFillTests, AQualityRejectionClosesBothLegsCancelsTheSetAndAppliesTheProtection) {
    struct Case {
        FailureAction action;
        std::string protectionKind;
        std::string protectionPayload;
        std::size_t queuedStops;
    };
    for (const auto& c : std::vector<Case>{
             {FailureAction::Stop, "failure_protection.stopping",
              R"({"source":"entry_quality","count":3,"reason":"EntryQualityFailureStop"})", 1},
             {FailureAction::Ignore, "failure_protection.recorded", R"({"source":"entry_quality","count":3})", 0},
         }) {
        SCOPED_TRACE(c.protectionKind);
        m_events->Clear();
        m_config.EntryRule->EntryQualityFailureProtection = FailureProtectionConfig{3, c.action, std::nullopt};
        const std::string id = c.action == FailureAction::Stop ? "SI-1" : "SI-2";
        auto& strategy = Started(id);
        // Two earlier rejections, each unwound.
        for (int i = 0; i < 2; ++i) {
            OpenAndFill("2000.00", "2000.05");
            ASSERT_EQ(strategy.Status(), StrategyInstanceStatus::WaitingEntry);
        }
        m_events->Clear();
        const auto closesA = m_a->CloseRequests().size();
        OpenAndFill("2000.00", "2000.05");

        const auto failed = m_events->OfKind("execution_set.entry_quality_failed");
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_EQ(failed[0].Level, "Warning");
        EXPECT_EQ(*failed[0].PayloadJson,
                  R"({"setId":")" + id + R"(-set-3","entryBasisPoints":5,"minEffectiveEdgePoints":15,"consecutive":3})");
        // A is closed before B, each by one request for the whole position.
        EXPECT_EQ(m_a->CloseRequests().size(), closesA + 1);
        EXPECT_FALSE(m_a->CloseRequests().back().Volume);
        EXPECT_FALSE(m_a->CloseRequests().back().Market);
        const auto kinds = m_events->Kinds();
        const auto at = [&](const std::string& kind) { return std::find(kinds.begin(), kinds.end(), kind) - kinds.begin(); };
        EXPECT_LT(at("execution_set.entry_quality_failed"), at("execution_set.cancelled"));
        EXPECT_EQ(kinds.back(), c.protectionKind);
        EXPECT_EQ(*m_events->Rows().back().PayloadJson, c.protectionPayload);
        EXPECT_EQ(strategy.QueuedLifecycleCommands(), c.queuedStops);
        // Flat again: the set is cancelled (not counted) and the instance waits for the next entry.
        EXPECT_FALSE(State().ActiveSet);
        EXPECT_EQ(m_sets->GetById(id + "-set-3")->Status, "Cancelled");
        EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::WaitingEntry);
        EXPECT_EQ(State().CompletedExecutionSets, 0);
        EXPECT_EQ(State().ConsecutiveEntryQualityFailures, 3);
    }
}

TEST_F(HedgingFillTests, AGuardedFillWithoutAPriceEndsTheLoopsHook) {
    auto& strategy = Started();
    OpeningQuotes();
    strategy.OnOrderEvent(Event(AccountA, TicketOf(OrderRole::A), OrderEventKind::Filled), {});
    EXPECT_THROW(strategy.OnOrderEvent(Event(AccountB, TicketOf(OrderRole::B), OrderEventKind::Filled, D("2000.5")), {}),
                 Norv::Base::InvalidOperationException);
}

} // namespace
