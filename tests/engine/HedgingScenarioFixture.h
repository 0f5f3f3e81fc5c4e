#pragma once

#include "HedgingStrategyTestsFixture.h"

#include "Norv/Base/LoggerFactory.h"
#include "Norv/Testing/SimulatedBroker.h"
#include "Norv/Vorerev/Engine/Commands/StrategyLifecycleEvent.h"
#include "Norv/Vorerev/Engine/Runtime/ActiveInstance.h"
#include "Norv/Vorerev/Engine/Runtime/StrategyBuilder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace Norv::Vorerev::Engine::Testing {

using Norv::Base::TimeSpan;
using Norv::Testing::SimulatedBroker;
using Norv::Vorerev::Core::AccountId;
using Norv::Vorerev::Core::Symbol;

// Keeps only the sets named by leg notices; every other announcement is dropped.
class NullPublisher final : public IStrategyEventPublisher {
public:
    void Publish(const StrategyLifecycleEvent& evt) override {
        if (const auto* stored = std::get_if<StrategyLifecycleEvent::LegStored>(&evt.Get())) {
            std::lock_guard lock(m_mutex);
            m_legNotices.push_back(stored->SetId);
        }
    }
    void Publish(const Deciders::EntryGuardSnapshot&) override {}
    std::vector<std::string> LegNotices() const {
        std::lock_guard lock(m_mutex);
        return m_legNotices;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_legNotices;
};

// A strategy on the real loop: the broker's quotes, order events and connection changes reach it
// through the wiring and its queues; time moves only by hand.
class HedgingScenarioFixture : public HedgingStrategyFixture {
protected:
    HedgingScenarioFixture() {
        m_config.CloseRule->Automatic->Conditions = CloseConditionsConfig{true, 2, true, D("10")};
        for (const auto& account : {m_accountA, m_accountB}) {
            m_broker.AddAccount(account)->SetSymbols({SampleSymbolInfo("XAUUSD"), SampleSymbolInfo("XAUUSD.m")});
        }
    }
    ~HedgingScenarioFixture() override {
        m_broker.StopQuoting();
        if (m_instance.Strategy) m_instance.Dispose();
    }

    void Start() {
        StartWith({{m_accountA, m_broker.Platform(m_accountA)}, {m_accountB, m_broker.Platform(m_accountB)}});
    }

    // Starts on these accounts; the wall clock defaults to the strategy's own manual clock.
    void StartWith(const StaticPlatformRegistry::AccountMap& accounts,
                   std::shared_ptr<Norv::Base::ITimeProvider> wallClock = nullptr) {
        StrategyHostServices services{m_instances, m_events, m_sets, m_orders, m_publisher,
                                      m_clock, wallClock ? std::move(wallClock) : m_clock,
                                      std::make_shared<Norv::Base::LoggerFactory>(), m_logger};
        auto wired = StrategyBuilder::BuildStrategyAndWire("SI-1", m_config, accounts, services);
        m_instance.InstanceId = "SI-1";
        m_instance.Config = m_config;
        m_instance.Strategy = wired.Strategy;
        m_instance.Tracker = wired.Tracker;
        m_instance.Subscriptions = std::move(wired.Subscriptions);
        m_hedging = wired.Strategy;
        m_loopEnd = m_hedging->StatusChanges().Subscribe([](const StrategyInstanceStatus&) {}, {},
                                                         [this] { m_loopEnded.request_stop(); });
        m_hedging->Start();
        Until([&] { return Status() == StrategyInstanceStatus::WaitingEntry; });
    }

    StrategyInstanceStatus Status() { return m_hedging->RuntimeState()->Status; }

    // Gives the loop an input and returns once it has handled it and waits again, or has ended.
    void Settle(const std::function<void()>& input) {
        try {
            m_clock->WaitForWaiters(1, m_loopEnded.get_token());
            const auto started = m_clock->WaitsStarted();
            input();
            m_clock->WaitForWaitsStarted(started + 1, m_loopEnded.get_token());
        } catch (const Norv::Base::OperationCanceledException&) {
        }
    }
    // One 250 ms step of the clock. A loop in a longer wait (a close retry's back-off) may sleep
    // through it; then there is nothing to wait for.
    void Step() {
        const auto token = m_loopEnded.get_token();
        try {
            m_clock->WaitForWaiters(1, token);
            const auto started = m_clock->WaitsStarted();
            const auto waiting = m_clock->WaitersCount();
            m_clock->Advance(TimeSpan::FromMilliseconds(250));
            if (m_clock->WaitersCount() < waiting) {
                m_clock->WaitForWaitsStarted(started + 1, token);
            }
        } catch (const Norv::Base::OperationCanceledException&) {
        }
    }
    // Lets the loop tick in 250 ms steps until the condition holds.
    void Until(const std::function<bool()>& condition, int maxTicks = 400) {
        for (int i = 0; i < maxTicks && !condition(); ++i) {
            Step();
        }
        ASSERT_TRUE(condition()) << "gave up after " << maxTicks << " ticks";
    }
    // A live feed from here on (see SimulatedBroker::KeepQuoting), so a decision that waits for
    // time to pass (a minimum holding time) still sees quotes younger than the quote age limit.
    void KeepQuoting() { m_broker.KeepQuoting(); }
    void StopQuoting() { m_broker.StopQuoting(); }
    void FreezeQuotes(const AccountId& account) { m_broker.FreezeQuotes(account); }
    void ThawQuotes(const AccountId& account) { m_broker.FreezeQuotes(account, false); }
    void Quotes(const char* aBid, const char* aAsk, const char* bBid, const char* bAsk) {
        Settle([&] { m_broker.SetQuote(m_accountA, Symbol("XAUUSD"), D(aBid), D(aAsk)); });
        Settle([&] { m_broker.SetQuote(m_accountB, Symbol("XAUUSD.m"), D(bBid), D(bAsk)); });
    }
    // Entry quotes (50 points for ALongBShort), the open, and both fills at those prices. Done
    // once the ledger holds the set as opened: the loop shows Hedging a moment before it writes that.
    void OpenOneSet(int number) {
        const std::string setId = "SI-1-set-" + std::to_string(number);
        Quotes("1999.90", "2000.00", "2000.50", "2000.60");
        ASSERT_EQ(Status(), StrategyInstanceStatus::Opening);
        ASSERT_EQ(m_hedging->RuntimeState()->ActiveSet->Id, setId);
        m_broker.FillPending();
        Until([&] { return Status() == StrategyInstanceStatus::Hedging; });
        // Without moving the clock: the write follows on the loop's own thread.
        const auto opened = [&] {
            for (const auto& row : m_events->OfKind("execution_set.opened")) {
                if (row.ExecutionSetId == setId) return true;
            }
            return false;
        };
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!opened() && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
        ASSERT_TRUE(opened()) << "the ledger does not hold " << setId << " as opened";
    }
    std::optional<Norv::Vorerev::Core::OrderId> Ticket(OrderRole role) {
        const auto state = m_hedging->RuntimeState();
        const auto& leg = role == OrderRole::A ? state->ActiveSet->A : state->ActiveSet->B;
        return leg->PlatformOrderId;
    }
    // The ledger kinds from the given row on, entry skips dropped.
    std::vector<std::string> KindsFrom(std::size_t first) {
        std::vector<std::string> kinds;
        const auto all = m_events->Kinds();
        for (std::size_t i = first; i < all.size(); ++i) {
            if (all[i] != "entry.skip") kinds.push_back(all[i]);
        }
        return kinds;
    }

    const AccountId m_accountA{AccountA};
    const AccountId m_accountB{AccountB};
    SimulatedBroker m_broker{m_clock};
    std::shared_ptr<NullPublisher> m_publisher = std::make_shared<NullPublisher>();
    ActiveInstance m_instance;
    std::shared_ptr<Hedging::HedgingStrategy> m_hedging;
    std::stop_source m_loopEnded;
    Norv::Base::Subscription m_loopEnd;
};

} // namespace Norv::Vorerev::Engine::Testing
