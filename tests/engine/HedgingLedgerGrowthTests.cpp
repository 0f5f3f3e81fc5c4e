// The ledger grows with what happens, not with quotes: entry skips of one reason are counted into
// one row, and each order event is stored once with its set and order.
#include "HedgingStrategyTestsFixture.h"

#include "Norv/Sqlite/Connection.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace {

using namespace Norv::Vorerev::Engine;
using namespace Norv::Vorerev::Engine::Testing;
using Norv::Base::Instant;
using Norv::Base::TimeSpan;
using Abs::OrderEventKind;

class HedgingLedgerGrowthTests : public HedgingStrategyFixture {
protected:
    // Started, with a quote of A held: the next quote of B evaluates.
    HookedStrategy& Begin(const std::string& id = "SI-1") {
        auto& strategy = Started(id);
        strategy.OnQuote(Quote(AccountA, "1999.90", "2000.00"), {});
        m_base = m_clock->GetUtcNow();
        return strategy;
    }
    // n no-opportunity skips, quotes of B and A in turn (B first), all at the current time.
    void Skips(int n) {
        for (int i = 0; i < n; ++i) {
            m_strategy->OnQuote(i % 2 == 0 ? Quote(AccountB, "2000.00", "2000.10") : Quote(AccountA, "1999.90", "2000.00"),
                                {});
        }
    }
    // The ledger: a skip row as "skip:<reason>*<count>@<first>-<last>" (in milliseconds after
    // Begin), any other row as its kind.
    std::string Ledger() {
        static const std::regex run(
            R"re("reason":"(\w+)","count":(\d+),"firstEvaluatedAt":"([^"]+)","lastEvaluatedAt":"([^"]+)")re");
        const auto ms = [this](const std::string& text) { return (Instant::Parse(text) - m_base).Ticks() / 10000; };
        std::ostringstream out;
        const auto rows = m_events->Rows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (i > 0) out << ' ';
            std::smatch match;
            const std::string payload = rows[i].PayloadJson.value_or("");
            if (rows[i].Kind == "entry.skip" && std::regex_search(payload, match, run)) {
                out << "skip:" << match[1] << '*' << match[2] << '@' << ms(match[3]) << '-' << ms(match[4]);
            } else {
                out << rows[i].Kind;
            }
        }
        return out.str();
    }

    Instant m_base = T0();
};

// Steps: "n<k>" k no-opportunity skips; "r<k>" k rounds of half a second and two of them (the
// quotes stay fresh enough to evaluate); "s" a quote of B that would open but for its spread (a
// skip for another reason); "w<ms>" the clock moves on; "d" the loop has drained its queue; "o" a quote
// of B that opens a set; "e" a report of an order that is not this instance's; "x" a user stop;
// "t" a detach; "m" notes how many rows the ledger holds at that point.
TEST_F(HedgingLedgerGrowthTests, SkipsOfOneReasonAreOneRowStoredOnlyWhenTheRunEnds) {
    struct Case {
        const char* name;
        const char* steps;
        const char* ledger;
        const char* marks = "";
    };
    const std::vector<Case> cases{
        {"a run is held until something ends it", "n5 m", "", "0"},
        {"a stop stores the run", "n5 w500 n3 m x", "skip:NoOpportunity*8@0-500 strategy.stopped", "0"},
        {"a detach stores the run", "n3 t", "skip:NoOpportunity*3@0-0 strategy.detached"},
        {"a new reason stores the run before it", "n4 w500 s m n2 x",
         "skip:NoOpportunity*4@0-0 skip:SpreadExceeded*1@500-500 skip:NoOpportunity*2@500-500 strategy.stopped", "1"},
        {"ten seconds of skips are one row", "n2 r19 m r1 m n2 x",
         "skip:NoOpportunity*41@0-10000 skip:NoOpportunity*3@10000-10000 strategy.stopped", "0 1"},
        {"an idle run is stored by the drained loop once past its span", "n3 d w9999 d m w1 d m x",
         "skip:NoOpportunity*3@0-0 strategy.stopped", "0 1"},
        {"another row stores the run first, and the next skip starts a new one", "n3 w100 e n2 x",
         "skip:NoOpportunity*3@0-0 order.filled skip:NoOpportunity*2@100-100 strategy.stopped"},
        {"a set that opens stores the run before its rows", "n6 w600 o",
         "skip:NoOpportunity*6@0-0 entry.open execution_set.created order.submit.submitted order.submit.submitted"},
    };
    int instance = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Begin("SI-" + std::to_string(++instance));
        std::string marks;
        std::istringstream steps(c.steps);
        for (std::string step; steps >> step;) {
            const std::string arg = step.substr(1);
            switch (step[0]) {
            case 'n': Skips(std::stoi(arg)); break;
            case 'r':
                for (int round = 0; round < std::stoi(arg); ++round) {
                    m_clock->Advance(TimeSpan::FromMilliseconds(500));
                    Skips(2);
                }
                break;
            case 's': m_strategy->OnQuote(Quote(AccountB, "2000.50", "2001.70"), {}); break;
            case 'w': m_clock->Advance(TimeSpan::FromMilliseconds(std::stoi(arg))); break;
            case 'd': m_strategy->OnDrained({}); break;
            case 'o': m_strategy->OnQuote(Quote(AccountB, "2000.50", "2000.60"), {}); break;
            case 'e': m_strategy->OnOrderEvent(Event(AccountA, "99999", OrderEventKind::Filled, D("2000")), {}); break;
            case 'x': m_strategy->OnStopping(StopReason::UserStop, {}); break;
            case 't': m_strategy->OnDetaching({}); break;
            case 'm': marks += (marks.empty() ? "" : " ") + std::to_string(m_events->Rows().size()); break;
            default: FAIL() << step;
            }
        }
        EXPECT_EQ(Ledger(), c.ledger);
        EXPECT_EQ(marks, c.marks);
    }
}

TEST_F(HedgingLedgerGrowthTests, ARunsRowKeepsTheEntryFieldsAndAddsItsReasonCountAndTimes) {
    auto& strategy = Begin();
    Skips(2);
    m_clock->Advance(TimeSpan::FromMilliseconds(250));
    Skips(1);
    strategy.OnStopping(StopReason::UserStop, {});
    const auto skips = m_events->OfKind("entry.skip");
    ASSERT_EQ(skips.size(), 1u);
    EXPECT_EQ(*skips[0].PayloadJson,
              R"({"jumpMetric":10,"directionalCandidate":null,"decision":"Skip","reason":"NoOpportunity","count":3,)"
              R"("firstEvaluatedAt":"2026-03-02T09:00:00.0000000Z","lastEvaluatedAt":"2026-03-02T09:00:00.2500000Z"})");
    EXPECT_EQ(skips[0].Level, "Information");
    EXPECT_FALSE(skips[0].ExecutionSetId);
    EXPECT_EQ(skips[0].OccurredAt, T0() + TimeSpan::FromMilliseconds(250));  // the run's last evaluation
}

TEST_F(HedgingLedgerGrowthTests, ARunReachingItsCountIsStoredAtOnce) {
    Begin();
    Skips(static_cast<int>(Hedging::HedgingStrategy::MaxSkipRunCount) + 1);
    EXPECT_EQ(Ledger(), "skip:NoOpportunity*" + std::to_string(Hedging::HedgingStrategy::MaxSkipRunCount) + "@0-0");
}

// A crash (the strategy gone without its stop) loses at most the run not yet stored: every row
// of another kind, and every run stored before it, is in the ledger.
TEST_F(HedgingLedgerGrowthTests, ACrashLosesOnlyTheRunNotYetStored) {
    auto& strategy = Begin();
    Skips(4);
    strategy.OnOrderEvent(Event(AccountA, "99999", OrderEventKind::Filled, D("2000")), {});
    Skips(3);
    for (int round = 0; round < 20; ++round) {  // ten seconds of skips: the run is stored
        m_clock->Advance(TimeSpan::FromMilliseconds(500));
        Skips(2);
    }
    strategy.OnUserPause({});
    strategy.OnUserResume({});
    Skips(5);  // held when the program dies
    m_strategy.reset();
    const auto stored = m_db->Execute([](Norv::Sqlite::Connection& c, std::stop_token) {
        return c.ExecuteScalarText("SELECT group_concat(kind, ' ') FROM (SELECT kind FROM strategy_events"
                                   " WHERE strategy_instance_id = 'SI-1' ORDER BY seq)")
            .value_or("");
    });
    EXPECT_EQ(stored, "config_validated strategy.started entry.skip order.filled entry.skip entry.skip user.paused "
                      "user.resumed");
    EXPECT_EQ(Ledger(), "skip:NoOpportunity*4@0-0 order.filled skip:NoOpportunity*42@0-10000 "
                        "skip:NoOpportunity*1@10000-10000 user.paused user.resumed");
}

// A broker that reports a fill or a close twice (its answer and its own notice) gets one row per
// order and event, and a close reported after its set has ended still names the set and order.
TEST_F(HedgingLedgerGrowthTests, EachOrderEventIsStoredOnceWithItsSetAndOrder) {
    // The least a valid automatic rule asks for: one second of holding.
    m_config.CloseRule->Automatic->Conditions = CloseConditionsConfig{true, 1, false, D("0")};
    auto& strategy = Started();
    for (const auto& platform : {m_a, m_b}) {
        platform->SetProfitCalculator([](const Norv::Testing::ProfitQuery&) { return std::optional(D("5")); });
    }
    OpeningQuotes();
    const std::string ticketA = TicketOf(OrderRole::A);
    const std::string ticketB = TicketOf(OrderRole::B);
    for (int copy = 0; copy < 2; ++copy) {
        strategy.OnOrderEvent(Event(AccountA, ticketA, OrderEventKind::Filled, D("2000.00")), {});
        strategy.OnOrderEvent(Event(AccountB, ticketB, OrderEventKind::Filled, D("2000.50")), {});
    }
    ASSERT_EQ(strategy.Status(), StrategyInstanceStatus::Hedging);
    // The set ends on the closes' own answers; the brokers' reports of them come afterwards, twice.
    m_clock->Advance(TimeSpan::FromSeconds(2));
    strategy.OnTimerTick(m_clock->GetUtcNow(), {});
    ASSERT_EQ(m_sets->GetById("SI-1-set-1")->Status, "Closed");
    ASSERT_FALSE(State().ActiveSet);
    for (int copy = 0; copy < 2; ++copy) {
        strategy.OnOrderEvent(Event(AccountA, ticketA, OrderEventKind::Closed, D("2001.00")), {});
        strategy.OnOrderEvent(Event(AccountB, ticketB, OrderEventKind::Closed, D("2000.40")), {});
    }
    // Another's order is stored once too, and names no set.
    strategy.OnOrderEvent(Event(AccountA, "99999", OrderEventKind::Closed), {});
    strategy.OnOrderEvent(Event(AccountA, "99999", OrderEventKind::Closed), {});

    std::vector<std::string> seen;
    for (const auto& kind : {"order.filled", "order.closed"}) {
        for (const auto& row : m_events->OfKind(kind)) {
            seen.push_back(std::string(kind) + " " + row.ExecutionSetId.value_or("-") + " " + row.OrderId.value_or("-"));
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"order.filled SI-1-set-1 SI-1-set-1-A", "order.filled SI-1-set-1 SI-1-set-1-B",
                                              "order.closed SI-1-set-1 SI-1-set-1-A", "order.closed SI-1-set-1 SI-1-set-1-B",
                                              "order.closed - -"}));
}

} // namespace
