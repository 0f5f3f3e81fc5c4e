/*
 * Checks the wiring between account platforms, a strategy and an event publisher, using fake
 * platforms and a shared manual clock. Wiring passes quotes, order events and connection changes
 * from the platforms to the strategy, and the strategy's status changes to the publisher. Platform
 * events published by a test wait in the strategy's queue until StartAndSettle runs its loop; the
 * recorder then holds them for comparison. Status changes are tested without starting the loop.
 * Further tests cover which symbols are resolved per account and what remains attached after
 * wiring fails.
 */
#include "HedgingConfigSamples.h"

#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Testing/Deadline.h"
#include "Norv/Testing/FakePlatform.h"
#include "Norv/Vorerev/Core/PlatformException.h"
#include "Norv/Vorerev/Engine/Commands/StrategyLifecycleEvent.h"
#include "Norv/Vorerev/Engine/Runtime/Strategy.h"
#include "Norv/Vorerev/Engine/Runtime/StrategyWiring.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace Norv::Vorerev::Engine;
using namespace Norv::Vorerev::Platforms::Abstractions;
using Norv::Base::Instant;
using Norv::Base::ManualTimeProvider;
using Norv::Base::TimeSpan;
using Norv::Testing::CapturingLogger;
using Norv::Testing::FakePlatform;
using Norv::Vorerev::Core::AccountId;
using Norv::Vorerev::Core::OrderId;
using Norv::Vorerev::Core::Symbol;
using Norv::Vorerev::Engine::Testing::SampleConfig;

struct TestConfig : StrategyConfig {};

// Keeps every input it is given, printed; the test reads them once the loop is idle.
class InputRecorder final : public Strategy<TestConfig> {
public:
    // The base class gets the same manual clock that StartAndSettle later waits on; with a
    // different clock that wait would watch the wrong object.
    InputRecorder(std::shared_ptr<ManualTimeProvider> clock, std::shared_ptr<CapturingLogger> logger)
        : Strategy(std::make_shared<TestConfig>(), clock, logger) {}
    // Dispose is called here because the overrides and recording members still exist at this
    // point; by the time the base destructor runs they are gone. Exceptions are swallowed since
    // one leaving a destructor would end the process.
    ~InputRecorder() override {
        try {
            Dispose();
        } catch (...) {
        }
    }
    using StrategyBase::SetStatus;
    // The getters return copies made under the lock, so a test can compare them while the loop
    // thread is still alive.
    std::vector<std::string> Inputs() const {
        std::lock_guard lock(m_mutex);
        return m_inputs;
    }
    std::vector<QuoteTickEvent> Quotes() const {
        std::lock_guard lock(m_mutex);
        return m_quotes;
    }
    std::vector<OrderEventReceived> Orders() const {
        std::lock_guard lock(m_mutex);
        return m_orders;
    }
    // Starts the loop and returns once every input queued so far was handled.
    void StartAndSettle(ManualTimeProvider& clock) {
        Start();
        std::unique_lock lock(m_mutex);
        // The predicate covers the case where OnInit has already run and notified before this wait
        // begins.
        m_changed.wait(lock, [&] { return m_initialised; });
        // The lock has to be released before the next wait: the handlers take the same mutex, so
        // holding it would block the loop on its first recorded input and it would never go idle.
        lock.unlock();
        // The flag only proves that OnInit ran. A waiter on the manual clock is the sign that the
        // loop has worked through its queue and gone to sleep.
        clock.WaitForWaiters(1);
    }

protected:
    void OnInit(std::stop_token) override {
        {
            std::lock_guard lock(m_mutex);
            m_initialised = true;
        }
        m_changed.notify_all();
    }
    // Each quote is kept twice: the printed line shows its place among the other kinds of input,
    // and the copy lets a test check times and prices. Order events are handled the same way.
    void OnQuote(const QuoteTickEvent& quote, std::stop_token) override {
        std::lock_guard lock(m_mutex);
        m_inputs.push_back("quote " + quote.AccountId.ToString() + " " + quote.Tick.Symbol.ToString());
        m_quotes.push_back(quote);
    }
    void OnOrderEvent(const OrderEventReceived& e, std::stop_token) override {
        std::lock_guard lock(m_mutex);
        m_inputs.push_back("order " + e.AccountId.ToString() + " " + e.Event.OrderId.ToString());
        m_orders.push_back(e);
    }
    void OnConnectionEvent(const StrategyConnectionEvent& e, std::stop_token) override {
        std::lock_guard lock(m_mutex);
        // Only a disconnect carries a reason. Whatever else the variant holds is printed as
        // connected, so a new alternative would need its own branch here.
        if (const auto* lost = std::get_if<AccountDisconnectedEvent>(&e)) {
            m_inputs.push_back("disconnected " + lost->AccountId.ToString() + " " + lost->Reason);
        } else {
            m_inputs.push_back("connected " + AccountOf(e).ToString());
        }
    }
    // Ticks are ignored so that the passing of time adds nothing to the recorded inputs.
    void OnTimerTick(Instant, std::stop_token) override {}
    void OnStopping(StopReason, std::stop_token) override {}
    void OnDetaching(std::stop_token) override {}
    void OnUserPause(std::stop_token) override {}
    void OnUserResume(std::stop_token) override {}
    bool HasPostTerminalWork() const override { return false; }

private:
    // Mutable because the const getters lock it too.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_initialised = false;
    std::vector<std::string> m_inputs;
    std::vector<QuoteTickEvent> m_quotes;
    std::vector<OrderEventReceived> m_orders;
};

class RecordingPublisher final : public IStrategyEventPublisher {
public:
    void Publish(const StrategyLifecycleEvent& evt) override {
        std::lock_guard lock(m_mutex);
        Events.push_back(evt);
    }
    // Entry guard snapshots are dropped, which keeps Events to lifecycle events and lets tests
    // compare the list exactly.
    void Publish(const Norv::Vorerev::Engine::Deciders::EntryGuardSnapshot&) override {}
    // Public and read without the mutex, so a test should read it only when nothing can be
    // publishing. The tests that do so never start the loop.
    std::vector<StrategyLifecycleEvent> Events;

private:
    std::mutex m_mutex;
};

// Members are initialised in the order they are declared: the clock and logger come first because
// the strategy, tracker and platforms are built from them, and the account map comes last because
// it holds the platforms. The test framework builds a new fixture for each test.
class WiringTests : public ::testing::Test {
protected:
    std::shared_ptr<ManualTimeProvider> m_clock = std::make_shared<ManualTimeProvider>(Instant::FromUtc(2026, 3, 2, 9));
    std::shared_ptr<CapturingLogger> m_logger = std::make_shared<CapturingLogger>();
    std::shared_ptr<RecordingPublisher> m_publisher = std::make_shared<RecordingPublisher>();
    std::shared_ptr<InputRecorder> m_strategy = std::make_shared<InputRecorder>(m_clock, m_logger);
    std::shared_ptr<EnqueueTracker> m_tracker = std::make_shared<EnqueueTracker>(m_logger, "SI-1", m_clock);
    std::shared_ptr<FakePlatform> m_a =
        std::make_shared<FakePlatform>(AccountId("hedge_leg_a"), PlatformConnectionState::Connected, m_clock);
    std::shared_ptr<FakePlatform> m_b =
        std::make_shared<FakePlatform>(AccountId("hedge_leg_b"), PlatformConnectionState::Connected, m_clock);
    std::shared_ptr<FakePlatform> m_c =
        std::make_shared<FakePlatform>(AccountId("account_c"), PlatformConnectionState::Connected, m_clock);
    StaticPlatformRegistry::AccountMap m_accounts{
        {AccountId("hedge_leg_a"), m_a}, {AccountId("hedge_leg_b"), m_b}, {AccountId("account_c"), m_c}};

    // Tests that expect events keep the returned subscriptions in a local until they end. The
    // account map holds all three accounts whatever the config enables, so an account without an
    // active leg is still wired.
    std::vector<Norv::Base::Subscription> Wire(const HedgingConfig& config = SampleConfig()) {
        return StrategyWiring::Wire(m_strategy, "SI-1", m_accounts,
                                    StrategyWiring::ResolveSymbolsByAccount(config, m_accounts), m_tracker,
                                    m_publisher, m_clock, m_logger);
    }
};

TEST_F(WiringTests, SymbolsPerAccountFollowTheLegs) {
    struct Case {
        std::string name;
        std::string bAccount, bSymbol;
        bool cEnabled;
        std::vector<std::pair<std::string, std::vector<std::string>>> expected;
    };
    // Only leg B's account and symbol and leg C's switch vary. Legs that share an account merge
    // into one entry: the same symbol is listed once, while two symbols stay in leg order, A
    // before B. A leg whose account is missing from the map is left out without an error.
    const std::vector<Case> cases{
        {"sample, leg C off", "hedge_leg_b", "XAUUSD.m", false,
         {{"hedge_leg_a", {"XAUUSD"}}, {"hedge_leg_b", {"XAUUSD.m"}}}},
        {"leg C on", "hedge_leg_b", "XAUUSD.m", true,
         {{"hedge_leg_a", {"XAUUSD"}}, {"hedge_leg_b", {"XAUUSD.m"}}, {"account_c", {"XAUUSD.c"}}}},
        {"two legs, one account, one symbol", "hedge_leg_a", "XAUUSD", false, {{"hedge_leg_a", {"XAUUSD"}}}},
        {"two legs, one account, two symbols", "hedge_leg_a", "XAUUSD.m", false,
         {{"hedge_leg_a", {"XAUUSD", "XAUUSD.m"}}}},
        {"account not in the map", "elsewhere", "XAUUSD.m", false, {{"hedge_leg_a", {"XAUUSD"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = SampleConfig();
        config.Accounts->B->AccountInstanceId = c.bAccount;
        config.Accounts->B->Symbol = c.bSymbol;
        config.Accounts->C->Enabled = c.cEnabled;
        const auto resolved = StrategyWiring::ResolveSymbolsByAccount(config, m_accounts);
        // The loop below looks up only expected accounts, so this size check is what catches an
        // extra one.
        ASSERT_EQ(resolved.size(), c.expected.size());
        for (const auto& [account, symbols] : c.expected) {
            const auto it = resolved.find(AccountId(account));
            ASSERT_NE(it, resolved.end()) << account;
            std::vector<std::string> names;
            for (const auto& s : it->second) {
                names.push_back(s.ToString());
            }
            EXPECT_EQ(names, symbols);
        }
    }
}

TEST_F(WiringTests, ConnectionChangesReachTheStrategyOnlyAcrossTheConnectedBoundary) {
    struct Case {
        std::string name;
        PlatformConnectionState initial;
        std::vector<PlatformConnectionState> states;
        std::vector<std::string> expected;
    };
    using S = PlatformConnectionState;
    // What counts is whether the state is Connected, compared with the last known state, starting
    // from the one at wiring time. In "lost and regained", Reconnecting crosses the boundary and
    // reports a loss, Connecting stays on the same side and reports nothing, and Connected crosses
    // back: three changes, two inputs.
    const std::vector<Case> cases{
        {"connecting then connected", S::Disconnected, {S::Connecting, S::Connected}, {"connected hedge_leg_a"}},
        {"lost and regained", S::Connected, {S::Reconnecting, S::Connecting, S::Connected},
         {"disconnected hedge_leg_a Reconnecting", "connected hedge_leg_a"}},
        {"the same state twice", S::Disconnected, {S::Connected, S::Connected}, {"connected hedge_leg_a"}},
        {"the wiring-time state repeated", S::Connected, {S::Connected}, {}},
        {"never connected", S::Disconnected, {S::Connecting, S::Disconnected}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // StartAndSettle waits without a timeout of its own, so the deadline turns a loop that
        // never settles into a failure.
        Norv::Testing::RunWithDeadline([&] {
            // Each case needs its own strategy and platform, because recorded inputs accumulate
            // and the initial state differs.
            auto strategy = std::make_shared<InputRecorder>(m_clock, m_logger);
            auto platform = std::make_shared<FakePlatform>(AccountId("hedge_leg_a"), c.initial, m_clock);
            StaticPlatformRegistry::AccountMap accounts{{AccountId("hedge_leg_a"), platform}};
            // Three of the cases start out Disconnected, so the fake's connection requirement is
            // lifted before wiring. The empty symbol map passed to Wire asks for no quotes.
            platform->SetRequireConnected(false);
            auto subscriptions = StrategyWiring::Wire(strategy, "SI-1", accounts, {}, m_tracker, m_publisher,
                                                      m_clock, m_logger);
            for (const auto state : c.states) {
                platform->PublishState(state);
            }
            strategy->StartAndSettle(*m_clock);
            EXPECT_EQ(strategy->Inputs(), c.expected);
        });
    }
}

TEST_F(WiringTests, OnlyOrderEventsAndSubscribedQuotesArePassedOnWithLocalReceiveTimes) {
    Norv::Testing::RunWithDeadline([&] {
        auto subscriptions = Wire();
        EXPECT_EQ(m_a->QuoteSubscriptionRequests(), (std::vector<Symbol>{Symbol("XAUUSD")}));
        EXPECT_EQ(m_b->QuoteSubscriptionRequests(), (std::vector<Symbol>{Symbol("XAUUSD.m")}));
        EXPECT_TRUE(m_c->QuoteSubscriptionRequests().empty());  // leg C is off
        EXPECT_EQ(m_c->EventObserverCount(), 1u);               // yet its account is still watched
        EXPECT_EQ(m_c->ConnectionStateObserverCount(), 1u);

        OrderEvent liquidated;
        liquidated.OrderId = OrderId("501");
        liquidated.Kind = OrderEventKind::Closed;
        liquidated.Reason = OrderCloseReason::Liquidation;
        liquidated.OccurredAt = Instant::FromUtc(2026, 3, 2, 8, 59);
        m_b->PublishOrderEvent(liquidated);  // an Order case and then a Liquidation case
        // Must leave no trace in the inputs compared below.
        m_b->PublishAccountUpdate(BrokerAccountInfo{});
        const QuoteTick old{Symbol("XAUUSD"), Norv::Base::Decimal(2000), Norv::Base::Decimal(2001),
                            Instant::FromUtc(2026, 3, 2, 8)};
        m_a->PublishQuote(old);  // a Quote case on Events too, which is not an order event
        // Account C is watched, but no quotes were subscribed there, so this one must not arrive.
        m_c->PublishQuote(QuoteTick{Symbol("XAUUSD.c"), 1, 2, Instant::FromUtc(2026, 3, 2, 8)});
        m_strategy->StartAndSettle(*m_clock);

        // The exact list proves three things: the liquidation arrives once although it is
        // published as two cases, the unwanted events are absent, and inputs from different
        // accounts keep the order in which they were published.
        EXPECT_EQ(m_strategy->Inputs(), (std::vector<std::string>{"order hedge_leg_b 501", "quote hedge_leg_a XAUUSD"}));
        ASSERT_EQ(m_strategy->Orders().size(), 1u);
        // The order event keeps its own time, 08:59, although the clock reads 09:00.
        EXPECT_EQ(m_strategy->Orders()[0].At, liquidated.OccurredAt);
        EXPECT_EQ(m_strategy->Orders()[0].Event, liquidated);
        ASSERT_EQ(m_strategy->Quotes().size(), 1u);
        // The quote is restamped: it was published with 08:00, yet both the event and the tick
        // inside it carry the clock's 09:00. The bid is passed on unchanged.
        EXPECT_EQ(m_strategy->Quotes()[0].At, m_clock->GetUtcNow());
        EXPECT_EQ(m_strategy->Quotes()[0].Tick.Time, m_clock->GetUtcNow());
        EXPECT_EQ(m_strategy->Quotes()[0].Tick.Bid, old.Bid);
    });
}

TEST_F(WiringTests, OnlyRealStatusChangesBecomeLifecycleEvents) {
    auto subscriptions = Wire();
    m_strategy->SetStatus(StrategyInstanceStatus::Configuring);  // the wiring-time status
    m_strategy->SetStatus(StrategyInstanceStatus::Ready);
    // Moves the clock between the two changes so that their timestamps must differ by one second.
    m_clock->Advance(TimeSpan::FromSeconds(1));
    m_strategy->SetStatus(StrategyInstanceStatus::WaitingEntry);
    // Written out as the fixture's start time because the clock has already moved on by now.
    const auto at = Instant::FromUtc(2026, 3, 2, 9);
    // Three calls give two events: setting Configuring again changes nothing. Each event names the
    // status it left, so the second starts from Ready.
    EXPECT_EQ(m_publisher->Events,
              (std::vector<StrategyLifecycleEvent>{
                  StrategyLifecycleEvent(StrategyLifecycleEvent::StatusChanged{
                      "SI-1", at, StrategyInstanceStatus::Configuring, StrategyInstanceStatus::Ready}),
                  StrategyLifecycleEvent(StrategyLifecycleEvent::StatusChanged{
                      "SI-1", at + TimeSpan::FromSeconds(1), StrategyInstanceStatus::Ready,
                      StrategyInstanceStatus::WaitingEntry})}));
}

TEST_F(WiringTests, AFailurePartWayReleasesEverySubscriptionAndRethrows) {
    m_b->SetState(PlatformConnectionState::Reconnecting);  // its quote subscription is refused
    EXPECT_THROW(Wire(), Norv::Vorerev::Core::PlatformException);
    // All three platforms are checked, so the test does not depend on which of them were wired
    // before the refusal.
    for (const auto& platform : {m_a, m_b, m_c}) {
        EXPECT_EQ(platform->ConnectionStateObserverCount(), 0u);
        EXPECT_EQ(platform->EventObserverCount(), 0u);
        EXPECT_TRUE(platform->ActiveQuoteSubscriptions().empty());
    }
    // The link from status to publisher must be gone as well: after the failed wiring, a real
    // status change publishes nothing.
    m_strategy->SetStatus(StrategyInstanceStatus::Ready);
    EXPECT_TRUE(m_publisher->Events.empty());
}

} // namespace
