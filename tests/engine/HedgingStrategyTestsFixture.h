#pragma once

#include "HedgingConfigSamples.h"
#include "LedgerSeed.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Testing/FakePlatform.h"
#include "Norv/Vorerev/Engine/Commands/CommandExecutor.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingStrategy.h"
#include "Norv/Vorerev/Engine/Runtime/StaticPlatformRegistry.h"
#include "Norv/Vorerev/State/Repositories/BrokerAccountsRepository.h"
#include "Norv/Vorerev/State/Repositories/ExecutionSetsRepository.h"
#include "Norv/Vorerev/State/Repositories/OrdersRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyEventsRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyInstancesRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyTemplatesRepository.h"
#include "Norv/Vorerev/State/StateDb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace Norv::Vorerev::Engine::Testing {

namespace Abs = Norv::Vorerev::Platforms::Abstractions;
namespace Repos = Norv::Vorerev::State::Repositories;

inline Norv::Base::Instant T0() { return Norv::Base::Instant::FromUtc(2026, 3, 2, 9); }

// The real events repository, remembering every row it stored so a test can read the ledger in order.
class RecordingEvents final : public Repos::IStrategyEventsRepository {
public:
    explicit RecordingEvents(std::shared_ptr<Repos::IStrategyEventsRepository> inner) : m_inner(std::move(inner)) {}

    Repos::StrategyEventRecord Append(const Repos::StrategyEventAppend& evt, std::stop_token token) override {
        auto row = m_inner->Append(evt, token);
        std::lock_guard lock(m_mutex);
        m_rows.push_back(row);
        return row;
    }
    std::vector<Repos::StrategyEventRecord> ListByExecutionSet(std::string_view id, std::stop_token token) override {
        return m_inner->ListByExecutionSet(id, token);
    }
    // A commit that fails takes its rows out again, so only stored rows are remembered.
    void WriteInOneCommit(bool waitForDisk, const std::function<void(std::stop_token)>& writes,
                          std::stop_token token) override {
        std::size_t before = 0;
        {
            std::lock_guard lock(m_mutex);
            before = m_rows.size();
        }
        try {
            m_inner->WriteInOneCommit(waitForDisk, writes, token);
        } catch (...) {
            std::lock_guard lock(m_mutex);
            m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(before), m_rows.end());
            ++m_refusedCommits;
            throw;
        }
    }
    // Commits the store refused so far, whatever the writer made of the refusal.
    int RefusedCommits() const {
        std::lock_guard lock(m_mutex);
        return m_refusedCommits;
    }

    std::vector<Repos::StrategyEventRecord> Rows() const {
        std::lock_guard lock(m_mutex);
        return m_rows;
    }
    std::vector<std::string> Kinds() const {
        std::vector<std::string> kinds;
        for (const auto& row : Rows()) kinds.push_back(row.Kind);
        return kinds;
    }
    // The rows of this kind, in order.
    std::vector<Repos::StrategyEventRecord> OfKind(std::string_view kind) const {
        std::vector<Repos::StrategyEventRecord> rows;
        for (const auto& row : Rows()) {
            if (row.Kind == kind) rows.push_back(row);
        }
        return rows;
    }
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_rows.clear();
    }

private:
    std::shared_ptr<Repos::IStrategyEventsRepository> m_inner;
    mutable std::mutex m_mutex;
    std::vector<Repos::StrategyEventRecord> m_rows;
    int m_refusedCommits = 0;
};

// Opens the hooks so a test can call them one at a time without the loop.
class HookedStrategy final : public Hedging::HedgingStrategy {
public:
    using HedgingStrategy::HedgingStrategy;
    using HedgingStrategy::OnInit;
    using HedgingStrategy::OnOrderEvent;
    using HedgingStrategy::OnQuote;
    using HedgingStrategy::OnStopping;
    using HedgingStrategy::OnTimerTick;
    using HedgingStrategy::OnDetaching;
    using HedgingStrategy::OnLoopEnding;
    using HedgingStrategy::OnUserPause;
    using HedgingStrategy::OnUserResume;
};

// An in-memory ledger with the rows the foreign keys need, two connected fake accounts behind a
// real command executor, and a strategy over the sample configuration (tweak m_config, then Build).
// Starts a force open or close on another thread and returns once the strategy has parked it:
// it sits in its slot, or a loop has already taken it. No clock moves meanwhile, so a loop that
// takes the request at once and waits on the clock inside it is left for the caller to drive.
template<class R>
std::future<R> ParkManualRequest(const Hedging::HedgingStrategy& strategy, std::function<R(std::stop_token)> request) {
    const auto parked = strategy.ManualRequestsParked();
    auto waiting = std::async(std::launch::async, [request = std::move(request)] { return request({}); });
    // Answered without parking (the instance has ended): the answer is the caller's to check.
    while (strategy.ManualRequestsParked() == parked &&
           waiting.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        std::this_thread::yield();
    }
    return waiting;
}

class HedgingStrategyFixture : public ::testing::Test {
protected:
    static constexpr const char* AccountA = "hedge_leg_a";
    static constexpr const char* AccountB = "hedge_leg_b";

    HedgingStrategyFixture() {
        Testing::SeedTemplate(m_db, "tpl-hedge", T0());
        Testing::SeedAccounts(m_db, {AccountA, AccountB, "account_c"}, T0());
        AddInstance("SI-1");

        // Point 0.01; the close rule needs 10 of profit after five minutes.
        m_config = SampleConfig();
        for (const auto& platform : {m_a, m_b}) {
            platform->SetSymbols({SampleSymbolInfo("XAUUSD"), SampleSymbolInfo("XAUUSD.m")});
        }
    }
    ~HedgingStrategyFixture() override {
        m_strategy.reset();
        m_db->Dispose();
    }

    void AddInstance(const std::string& id) {
        if (m_instances->GetById(id)) return;
        m_instances->Insert(Testing::MakeInstanceRow(id, "tpl-hedge", "Configuring", T0()));
    }


    static std::shared_ptr<State::StateDb> MakeDb(std::shared_ptr<Norv::Base::ManualTimeProvider> clock) {
        State::StateDbEnvironment environment;
        environment.Clock = std::move(clock);
        return std::make_shared<State::StateDb>(State::StateOptions{}, std::string(":memory:"), nullptr,
                                                std::move(environment));
    }

    // A fresh strategy; a table test gives each case its own instance so set numbers start again.
    HookedStrategy& Build(const std::string& instanceId = "SI-1") {
        AddInstance(instanceId);
        m_strategy.reset();
        auto config = std::make_shared<HedgingStrategyConfig>();
        config->InstanceId = instanceId;
        config->Hedging = m_config;
        m_strategy = std::make_unique<HookedStrategy>(
            config, m_executor, m_instances, m_events, m_sets, m_orders, m_clock, m_logger, std::nullopt,
            [this](const Deciders::EntryGuardSnapshot& snapshot) {
                std::lock_guard lock(m_guardMutex);
                m_guards.push_back(snapshot);
            },
            m_clock, m_keptWrites);
        return *m_strategy;
    }
    // Runs the work on a thread of its own and advances the clock through every timed wait it
    // takes (a close retry's back-off), 250 ms at a time, until it returns.
    void RunThroughWaits(const std::function<void()>& work) {
        std::stop_source done;
        std::thread worker([&] {
            work();
            done.request_stop();
        });
        try {
            for (;;) {
                m_clock->WaitForWaiters(1, done.get_token());
                m_clock->Advance(Norv::Base::TimeSpan::FromMilliseconds(250));
            }
        } catch (const Norv::Base::OperationCanceledException&) {
        }
        worker.join();
    }
    // The user's request parked from another thread, then one tick (its close back-offs run
    // through); none when that tick left it unanswered: the caller gives up then, so a request
    // nobody answers fails the test instead of hanging it.
    template <class Result>
    std::optional<Result> AnsweredByOneTick(const std::function<Result(std::stop_token)>& request) {
        std::stop_source giveUp;
        auto waiting = ParkManualRequest<Result>(
            *m_strategy, [&request, &giveUp](std::stop_token) { return request(giveUp.get_token()); });
        RunThroughWaits([&] { m_strategy->OnTimerTick(m_clock->GetUtcNow(), {}); });
        if (waiting.wait_for(std::chrono::seconds(10)) == std::future_status::ready) {
            return waiting.get();
        }
        giveUp.request_stop();
        try {
            waiting.get();
        } catch (const Norv::Base::OperationCanceledException&) {
        }
        return std::nullopt;
    }
    std::optional<ManualCloseResult> ForceCloseByOneTick() {
        return AnsweredByOneTick<ManualCloseResult>(
            [this](std::stop_token token) { return m_strategy->ForceCloseManual(std::move(token)); });
    }
    std::optional<ManualOpenResult> ForceOpenByOneTick(HedgingDirection direction) {
        return AnsweredByOneTick<ManualOpenResult>(
            [this, direction](std::stop_token token) { return m_strategy->ForceOpenManual(direction, std::move(token)); });
    }
    // Built and started into WaitingEntry over two connected accounts (a case before may have left
    // a link down), with the start-up rows cleared.
    HookedStrategy& Started(const std::string& instanceId = "SI-1") {
        m_a->SetState(Abs::PlatformConnectionState::Connected);
        m_b->SetState(Abs::PlatformConnectionState::Connected);
        Build(instanceId);
        m_strategy->OnInit({});
        m_events->Clear();
        return *m_strategy;
    }

    const HedgingRuntimeState& State() {
        m_stateHold = m_strategy->RuntimeState();
        return *m_stateHold;
    }
    const HedgingExecutionSet& Set() { return *State().ActiveSet; }

    QuoteTickEvent Quote(const char* account, const char* bid, const char* ask) {
        const auto now = m_clock->GetUtcNow();
        Abs::QuoteTick tick{Core::Symbol("XAUUSD"), D(bid), D(ask), now};
        return QuoteTickEvent{now, Core::AccountId(account), tick};
    }
    // The legs' latest quotes again, read now: a live feed while the clock has run on, since a
    // quote older than the stale age counts as none.
    void QuotesAgain() {
        const auto state = m_strategy->RuntimeState();
        const auto now = m_clock->GetUtcNow();
        for (const auto& [account, last] : {std::pair{AccountA, state->LastQuoteA}, std::pair{AccountB, state->LastQuoteB}}) {
            if (!last) continue;
            auto tick = *last;
            tick.Time = now;
            m_strategy->OnQuote(QuoteTickEvent{now, Core::AccountId(account), tick}, {});
        }
    }
    // Quotes of both legs that open ALongBShort at 50 points (A ask 2000.00, B bid 2000.50).
    void OpeningQuotes() {
        m_strategy->OnQuote(Quote(AccountA, "1999.90", "2000.00"), {});
        m_strategy->OnQuote(Quote(AccountB, "2000.50", "2000.60"), {});
    }

    OrderEventReceived Event(const char* account, const std::string& ticket, Abs::OrderEventKind kind,
                             std::optional<Norv::Base::Decimal> price = std::nullopt) {
        Abs::OrderEvent evt;
        evt.OrderId = Core::OrderId(ticket);
        evt.Kind = kind;
        evt.OccurredAt = m_clock->GetUtcNow();
        evt.Price = price;
        return OrderEventReceived{evt.OccurredAt, Core::AccountId(account), evt};
    }
    std::string TicketOf(OrderRole role) {
        const auto& leg = role == OrderRole::A ? Set().A : Set().B;
        return leg->PlatformOrderId ? leg->PlatformOrderId->ToString() : std::string();
    }
    // Opens a set on the sample quotes and fills it at these prices (default: the quoted ones),
    // ending Hedging when the entry quality allows.
    void OpenAndFill(const char* fillA = "2000.00", const char* fillB = "2000.50") {
        OpeningQuotes();
        m_strategy->OnOrderEvent(Event(AccountA, TicketOf(OrderRole::A), Abs::OrderEventKind::Filled, D(fillA)), {});
        m_strategy->OnOrderEvent(Event(AccountB, TicketOf(OrderRole::B), Abs::OrderEventKind::Filled, D(fillB)), {});
    }

    // An account's link drops as its platform reports it: the fake goes down first, so every call
    // on it answers as the real platform's does while it reconnects, then the hook hears of it.
    void LoseLink(const char* account, std::string reason = "Reconnecting") {
        if (const auto fake = FakeOf(account)) fake->SetState(Abs::PlatformConnectionState::Reconnecting);
        const auto now = m_clock->GetUtcNow();
        m_strategy->HandleConnectionEvent(AccountDisconnectedEvent{now, Core::AccountId(account), std::move(reason), now}, {});
    }
    // The link is back: the fake answers again before the hook hears of it.
    void RestoreLink(const char* account) {
        if (const auto fake = FakeOf(account)) fake->SetState(Abs::PlatformConnectionState::Connected);
        const auto now = m_clock->GetUtcNow();
        m_strategy->HandleConnectionEvent(AccountConnected{now, Core::AccountId(account), now}, {});
    }
    std::shared_ptr<Norv::Testing::FakePlatform> FakeOf(std::string_view account) const {
        if (account == AccountA) return m_a;
        if (account == AccountB) return m_b;
        return nullptr;
    }

    std::vector<Deciders::EntryGuardSnapshot> Guards() {
        std::lock_guard lock(m_guardMutex);
        return m_guards;
    }

    std::shared_ptr<Norv::Base::ManualTimeProvider> m_clock = std::make_shared<Norv::Base::ManualTimeProvider>(T0());
    std::shared_ptr<Norv::Testing::CapturingLogger> m_logger = std::make_shared<Norv::Testing::CapturingLogger>();
    std::shared_ptr<State::StateDb> m_db = MakeDb(m_clock);
    std::shared_ptr<Repos::StrategyInstancesRepository> m_instances =
        std::make_shared<Repos::StrategyInstancesRepository>(m_db);
    std::shared_ptr<RecordingEvents> m_events =
        std::make_shared<RecordingEvents>(std::make_shared<Repos::StrategyEventsRepository>(m_db));
    std::shared_ptr<Repos::ExecutionSetsRepository> m_sets = std::make_shared<Repos::ExecutionSetsRepository>(m_db);
    std::shared_ptr<Repos::OrdersRepository> m_orders = std::make_shared<Repos::OrdersRepository>(m_db);
    std::shared_ptr<Norv::Testing::FakePlatform> m_a = std::make_shared<Norv::Testing::FakePlatform>(
        Core::AccountId(AccountA), Abs::PlatformConnectionState::Connected, m_clock);
    std::shared_ptr<Norv::Testing::FakePlatform> m_b = std::make_shared<Norv::Testing::FakePlatform>(
        Core::AccountId(AccountB), Abs::PlatformConnectionState::Connected, m_clock);
    std::shared_ptr<StaticPlatformRegistry> m_registry = std::make_shared<StaticPlatformRegistry>(
        StaticPlatformRegistry::AccountMap{{Core::AccountId(AccountA), m_a}, {Core::AccountId(AccountB), m_b}});
    std::shared_ptr<Norv::Testing::CapturingLogger> m_executorLogger = std::make_shared<Norv::Testing::CapturingLogger>();
    std::shared_ptr<CommandExecutor> m_executor =
        std::make_shared<CommandExecutor>(m_registry, m_clock, m_executorLogger);

    HedgingConfig m_config;
    // What the host would hold: every strategy this fixture builds keeps its refused writes here.
    std::shared_ptr<LedgerWriteKeeper> m_keptWrites = std::make_shared<LedgerWriteKeeper>();
    std::unique_ptr<HookedStrategy> m_strategy;
    std::shared_ptr<const HedgingRuntimeState> m_stateHold;
    std::mutex m_guardMutex;
    std::vector<Deciders::EntryGuardSnapshot> m_guards;
};

} // namespace Norv::Vorerev::Engine::Testing
