#include "HedgingScenarioFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Norv::Vorerev::Engine;
using namespace Norv::Vorerev::Engine::Testing;
using Norv::Base::TimeSpan;
using Norv::Vorerev::Core::Symbol;

// One scene on the real loop: A's feed runs on while B's stops (a link gone into a black hole
// keeps its state Connected until the watchdog gives it up, 45 s later). The row's decision must
// not be taken on B's last quote once it is past the quote age limit, and is taken once B quotes
// again.
class StaleLegScene : public HedgingScenarioFixture {
public:
    void TestBody() override {}
    using HedgingScenarioFixture::m_accountA;
    using HedgingScenarioFixture::m_accountB;
    using HedgingScenarioFixture::m_broker;
    using HedgingScenarioFixture::m_events;
    using HedgingScenarioFixture::m_hedging;
    using HedgingScenarioFixture::OpenOneSet;
    using HedgingScenarioFixture::Quotes;
    using HedgingScenarioFixture::Settle;
    using HedgingScenarioFixture::Ticket;

    struct Row {
        std::string Name;
        std::function<void(HedgingConfig&)> Configure;
        // Brings the instance to the decision's door with B's quote already past the limit.
        std::function<void(StaleLegScene&)> Prepare;
        // Whether the decision was taken.
        std::function<bool(StaleLegScene&)> Taken;
    };

    void Play(const Row& row) {
        if (row.Configure) row.Configure(m_config);
        Start();
        KeepQuoting();
        row.Prepare(*this);
        // Ten times the limit, far inside the 45 s the link's watchdog waits.
        for (int i = 0; i < 20; ++i) {
            Step();
            ASSERT_FALSE(row.Taken(*this)) << "decided on B's quote " << QuoteAgeOfB().Ticks() / 10'000 << " ms old";
        }
        ThawQuotes(m_accountB);
        Until([&] { return row.Taken(*this); }, 40);
    }

    TimeSpan QuoteAgeOfB() {
        return m_clock->GetUtcNow() - m_broker.LastQuote(m_accountB, Symbol("XAUUSD.m"))->Time;
    }
    void QuoteA(const char* bid, const char* ask) {
        Settle([&] { m_broker.SetQuote(m_accountA, Symbol("XAUUSD"), D(bid), D(ask)); });
    }
    // B's feed stops and its last quote is let age just past the limit.
    void FreezeB() {
        FreezeQuotes(m_accountB);
        Until([&] { return QuoteAgeOfB() > TimeSpan::FromMilliseconds(m_config.MarketProtection->MaxQuoteAgeMs); });
    }
    bool Closing() { return !m_events->OfKind("execution_set.closing").empty(); }
    std::size_t ClosesAt(const Norv::Vorerev::Core::AccountId& account) {
        return m_broker.Platform(account)->CloseRequests().size();
    }
};

TEST(HedgingQuoteAgeScenarioTests, AStaleLegNeverTriggersTheCloseRule) {
    const std::vector<StaleLegScene::Row> rows{
        // A is marked +10 at the bid 2001.00, B 0 at its frozen ask 2000.50: 10 of the 10 asked.
        {"close rule: the sum reaches the minimum on B's frozen profit", nullptr,
         [](StaleLegScene& s) {
             s.OpenOneSet(1);
             s.Quotes("2000.00", "2000.10", "2000.40", "2000.50");  // 0 and 0: below the minimum
             s.FreezeB();
             s.QuoteA("2001.00", "2001.10");
         },
         [](StaleLegScene& s) { return s.Closing() || s.ClosesAt(s.m_accountB) > 0; }},
        // A is stopped out at +10 and the survivor rule leaves B to the user: the close rule then
        // counts A's realised +10 and must not add B's frozen mark to it.
        {"survivor left open: A's realised profit plus B's frozen mark",
         [](HedgingConfig& c) { c.SurvivorRule->Mode = SurvivorMode::Manual; },
         [](StaleLegScene& s) {
             s.OpenOneSet(1);
             s.Quotes("2000.00", "2000.10", "2000.40", "2000.50");
             s.FreezeB();
             s.QuoteA("2001.00", "2001.10");
             const auto ticketA = *s.Ticket(OrderRole::A);
             s.Settle([&] { s.m_broker.CloseByBroker(s.m_accountA, ticketA, Abs::OrderCloseReason::StopLoss); });
             ASSERT_FALSE(s.m_events->OfKind("survivor.manual").empty());
         },
         [](StaleLegScene& s) { return s.Closing() || s.ClosesAt(s.m_accountB) > 0; }},
        // B quoted the entry price once and froze; A's fresh quotes in the band must not open a set
        // against it.
        {"entry: A's fresh quotes against B's frozen one", nullptr,
         [](StaleLegScene& s) {
             s.Settle([&] { s.m_broker.SetQuote(s.m_accountB, Symbol("XAUUSD.m"), D("2000.50"), D("2000.60")); });
             s.FreezeB();
             s.QuoteA("1999.90", "2000.00");
         },
         [](StaleLegScene& s) { return s.m_hedging->RuntimeState()->ActiveSet.has_value(); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        StaleLegScene scene;
        scene.Play(row);
    }
}

} // namespace
