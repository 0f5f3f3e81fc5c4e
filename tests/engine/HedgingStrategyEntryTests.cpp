/*
 * Drives one hedging strategy through startup and entry, from configuration check to the opening
 * of a set, by calling its handlers directly and reading back what it left in the fixture's event
 * log, instance rows, guard rows and state. Each test edits the shared configuration first and
 * then calls Build() or Started(), so the new strategy is made from those values. Quotes of
 * accounts A and B are what lead to an entry decision: it ends as an open, or as a skip that is
 * written later. Since the log is shared, tests clear it or take a count beforehand to isolate the
 * step they check.
 */
#include "HedgingStrategyTestsFixture.h"

#include "Norv/Base/Exceptions.h"

#include <gtest/gtest.h>

namespace {

using namespace Norv::Vorerev::Engine;
using namespace Norv::Vorerev::Engine::Testing;
using Norv::Base::TimeSpan;

using HedgingStartupTests = HedgingStrategyFixture;

TEST_F(HedgingStartupTests, AValidConfigurationWalksToWaitingEntryWritingEachStatus) {
    auto& strategy = Build();
    std::vector<StrategyInstanceStatus> seen;
    auto subscription = strategy.StatusChanges().Subscribe([&](const StrategyInstanceStatus& s) { seen.push_back(s); });
    // Moving the clock between construction and start makes StartedAt prove which moment was
    // recorded: T0 plus five seconds can only come from OnInit.
    m_clock->Advance(TimeSpan::FromSeconds(5));
    strategy.OnInit({});

    EXPECT_EQ(seen, (std::vector{StrategyInstanceStatus::Configuring, StrategyInstanceStatus::Ready,
                                 StrategyInstanceStatus::Initializing, StrategyInstanceStatus::WaitingEntry}));
    EXPECT_EQ(m_events->Kinds(), (std::vector<std::string>{"config_validated", "strategy.started"}));
    const auto row = m_instances->GetById("SI-1");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Status, "WaitingEntry");
    EXPECT_EQ(row->StartedAt, T0() + TimeSpan::FromSeconds(5));
    // A good start leaves no command waiting, whereas a refused configuration queues its own stop.
    EXPECT_EQ(strategy.QueuedLifecycleCommands(), 0u);
    // The handler holds `seen` by reference, so it is detached before that local vector goes away.
    subscription.Dispose();
}

TEST_F(HedgingStartupTests, AnErrorStopsTheStartWhileWarningsAloneDoNot) {
    // ImmediateClose with take-profit configured is a warning; a zero volume on leg A is an error.
    m_config.SurvivorRule->Mode = SurvivorMode::ImmediateClose;
    {
        auto& strategy = Build();
        strategy.OnInit({});
        EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::WaitingEntry);
        EXPECT_TRUE(m_events->OfKind("config_invalid").empty());
    }
    // The first strategy logged its start here; clearing leaves only rows of the second.
    m_events->Clear();
    m_config.Accounts->A->VolumeLots = D("0");
    auto& strategy = Build();
    strategy.OnInit({});

    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Configuring);
    const auto rows = m_events->OfKind("config_invalid");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Level, "Error");
    // Plain text: code:message pairs, every severity, joined by "; ".
    ASSERT_TRUE(rows[0].PayloadJson);
    // The leading "; " shows that the warning follows another entry: once an error refuses the
    // start, warnings are reported along with it.
    EXPECT_NE(rows[0].PayloadJson->find("; ImmediateCloseTpSlConfigured:"), std::string::npos) << *rows[0].PayloadJson;
    EXPECT_EQ(rows[0].PayloadJson->find('{'), std::string::npos);
    const auto log = m_logger->Single(1);
    ASSERT_TRUE(log);
    EXPECT_EQ(log->Message, "Hedging config invalid; 2 error(s).");
    EXPECT_EQ(strategy.QueuedLifecycleCommands(), 1u);  // the stop, for the loop's next pass

    // The test plays the loop's part and delivers the queued stop. Until then the status stays at
    // Configuring; it is OnStopping that moves it to Failed and saves that to the instance row.
    strategy.OnStopping(StopReason::ConfigInvalid, {});
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Failed);
    EXPECT_EQ(m_events->Kinds().back(), "strategy.failed");
    EXPECT_EQ(*m_events->Rows().back().PayloadJson, R"({"reason":"ConfigInvalid"})");
    EXPECT_EQ(m_instances->GetById("SI-1")->Status, "Failed");
}

TEST_F(HedgingStartupTests, AStopBeforeTheStartCancelsOrFailsAndAfterItFinishesOrFails) {
    struct Case {
        bool started;
        StopReason reason;
        StrategyInstanceStatus expected;
        std::string kind;
    };
    // Before the start, the reason decides both the status and the event kind. After it, the kind
    // is "strategy.stopped" either way, and only the status tells Finished from Failed.
    for (const auto& c : std::vector<Case>{
             {false, StopReason::UserStop, StrategyInstanceStatus::Cancelled, "strategy.cancelled"},
             {false, StopReason::InitializationFailed, StrategyInstanceStatus::Failed, "strategy.failed"},
             {true, StopReason::UserStop, StrategyInstanceStatus::Finished, "strategy.stopped"},
             {true, StopReason::OpenFailureStop, StrategyInstanceStatus::Failed, "strategy.stopped"},
         }) {
        SCOPED_TRACE(ToString(c.reason));
        m_events->Clear();
        auto& strategy = Build();
        if (c.started) strategy.OnInit({});
        strategy.OnStopping(c.reason, {});
        EXPECT_EQ(strategy.Status(), c.expected);
        EXPECT_EQ(m_events->Kinds().back(), c.kind);
    }
}

using HedgingEntryTests = HedgingStrategyFixture;

TEST_F(HedgingEntryTests, OnlyTheFirstQuoteOfBAfterOneOfAEvaluates) {
    auto& strategy = Started();
    strategy.OnQuote(Quote(AccountA, "1999.90", "2000.00"), {});
    strategy.OnQuote(Quote(AccountA, "1999.91", "2000.01"), {});
    // An evaluation needs a quote from both sides, so A alone yields neither an event nor a guard
    // row. This also relies on Started() handing back an empty log.
    EXPECT_TRUE(m_events->Rows().empty());
    EXPECT_TRUE(Guards().empty());
    // Another account is ignored; leg C is disabled in the sample, so its quote is too.
    strategy.OnQuote(Quote("stranger", "1", "2"), {});
    strategy.OnQuote(Quote("account_c", "1", "2"), {});
    EXPECT_FALSE(State().LastQuoteC);

    strategy.OnQuote(Quote(AccountB, "2000.00", "2000.10"), {});  // -1 and -21 points: no opportunity
    EXPECT_TRUE(m_events->Rows().empty());  // held as a run of skips until something ends it
    // Stopping ends the run of skips, which is what writes the pending row.
    strategy.OnStopping(StopReason::UserStop, {});
    auto rows = m_events->OfKind("entry.skip");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Kind, "entry.skip");
    // The jump of 9 is measured against A's second quote: B's bid 2000.00 less A's bid 1999.91 is
    // 0.09, or 9 points of 0.01. The first quote would have given 10. With a single skip in the
    // run, both timestamps are equal.
    EXPECT_EQ(*rows[0].PayloadJson,
              R"({"jumpMetric":9,"directionalCandidate":null,"decision":"Skip","reason":"NoOpportunity","count":1,)"
              R"("firstEvaluatedAt":"2026-03-02T09:00:00.0000000Z","lastEvaluatedAt":"2026-03-02T09:00:00.0000000Z"})");
    EXPECT_FALSE(rows[0].ExecutionSetId);
    ASSERT_EQ(Guards().size(), 1u);
    EXPECT_EQ(Guards()[0].InstanceId, "SI-1");
    EXPECT_EQ(State().BasisHistory.Size(), 1u);
}

// A's quote, older than the quote age limit when B's arrives, is no quote: nothing opens and the
// basis history is not fed from it, until a fresh quote of A arrives. The skew limit is wide
// enough that only the age can turn a quote away.
TEST_F(HedgingEntryTests, AQuoteOlderThanTheStaleAgeIsNoQuoteUntilAFreshOneArrives) {
    m_config.MarketProtection->MaxQuoteAgeMs = 5'000;
    m_config.MarketProtection->MaxQuoteTimeDiffMs = 120'000;
    struct Case {
        const char* name;
        TimeSpan ageOfA;
        bool opens;
    };
    // The limit is inclusive: an age of exactly 5,000 ms still opens, and one tick more does not.
    const std::vector<Case> cases{
        {"just inside the limit", TimeSpan::FromSeconds(5), true},
        {"just past the limit", TimeSpan::FromSeconds(5) + TimeSpan::FromTicks(1), false},
    };
    int instance = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& strategy = Started("SI-" + std::to_string(++instance));
        strategy.OnQuote(Quote(AccountA, "1999.90", "2000.00"), {});
        // Time passes only between the two quotes, so A's has aged while B's is fresh on arrival.
        m_clock->Advance(c.ageOfA);
        // B's bid 2000.50 less A's ask 2000.00 is 0.50, the same 50-point gap in both cases, so
        // only age can change the outcome.
        strategy.OnQuote(Quote(AccountB, "2000.50", "2000.60"), {});
        if (c.opens) {
            EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Opening);
            EXPECT_EQ(m_events->OfKind("entry.open").size(), 1u);
            continue;
        }
        EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::WaitingEntry);
        EXPECT_FALSE(State().ActiveSet);
        EXPECT_EQ(State().BasisHistory.Size(), 0u);
        ASSERT_FALSE(Guards().empty());
        const auto& market = Guards().back().Evaluations->back();
        EXPECT_EQ(market.GuardId, "market-protection");
        EXPECT_EQ(market.CurrentValueText, "quote stale");

        // Same prices, new time. B's quote is already stored, so this quote of A triggers the
        // evaluation itself; opening then ends the run of skips and writes it out.
        strategy.OnQuote(Quote(AccountA, "1999.90", "2000.00"), {});
        EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Opening);
        const auto skips = m_events->OfKind("entry.skip");
        ASSERT_EQ(skips.size(), 1u);
        EXPECT_NE(skips[0].PayloadJson->find(R"("reason":"QuoteAgeExceeded","count":1)"), std::string::npos)
            << *skips[0].PayloadJson;
        EXPECT_EQ(m_events->OfKind("entry.open").size(), 1u);
    }
}

TEST_F(HedgingEntryTests, AnEnabledLegCQuoteIsStoredAndNothingElseHappens) {
    m_config.EventLegC->Enabled = true;
    m_config.Accounts->C->Enabled = true;
    auto& strategy = Started();
    OpeningQuotes();
    m_events->Clear();
    // Counted after the opening quotes, so any guard row added by leg C's quote would show.
    const auto guards = Guards().size();
    strategy.OnQuote(Quote("account_c", "1", "2"), {});
    ASSERT_TRUE(State().LastQuoteC);
    EXPECT_EQ(State().LastQuoteC->Bid, D("1"));
    EXPECT_TRUE(m_events->Rows().empty());
    EXPECT_EQ(Guards().size(), guards);
}

TEST_F(HedgingEntryTests, AnOpenDecisionWritesItsCandidateAndOpensTheSet) {
    auto& strategy = Started();
    OpeningQuotes();
    const auto rows = m_events->Rows();
    ASSERT_FALSE(rows.empty());
    // The decision is logged ahead of anything the opening itself writes.
    EXPECT_EQ(rows[0].Kind, "entry.open");
    EXPECT_EQ(*rows[0].PayloadJson, R"({"jumpMetric":60,"directionalCandidate":50,"decision":"Open"})");
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Opening);
    EXPECT_EQ(Set().Id, "SI-1-set-1");
    // The candidate in the logged decision is carried over to the set.
    EXPECT_EQ(Set().CandidateBasisPoints, D("50"));
}

TEST_F(HedgingEntryTests, InCooldownQuotesRefreshTheGuardsButWriteNothingAndNeverOpen) {
    m_config.Execution->IntervalSeconds = 60;
    auto& strategy = Started();
    OpenAndFill();
    // Close by the broker on both legs: the set completes and the instance cools down.
    strategy.OnOrderEvent(Event(AccountA, TicketOf(OrderRole::A), Abs::OrderEventKind::Closed), {});
    strategy.OnOrderEvent(Event(AccountB, TicketOf(OrderRole::B), Abs::OrderEventKind::Closed), {});
    ASSERT_EQ(strategy.Status(), StrategyInstanceStatus::Cooldown);
    m_events->Clear();
    const auto guards = Guards().size();
    const auto samples = State().BasisHistory.Size();

    OpeningQuotes();
    EXPECT_TRUE(m_events->Rows().empty());
    // Both sides are already known from the first entry, so A's quote and B's quote each cause a
    // refresh, hence two more rows.
    EXPECT_EQ(Guards().size(), guards + 2);
    EXPECT_GT(State().BasisHistory.Size(), samples);
    EXPECT_FALSE(State().ActiveSet);
    EXPECT_EQ(strategy.Status(), StrategyInstanceStatus::Cooldown);
}

} // namespace
