/*
 * Runs ExecutionLogReader against a real state database and checks the snapshot it builds. The
 * fixture creates the database in a temporary folder, and its helpers write accounts, instances,
 * sets, orders and events through the same repositories that the reader reads from. A test on the
 * fixture seeds rows, calls Load with a limit and perhaps an account or a start time, and compares
 * the returned DTOs. Times are offsets from one fixed instant, so latencies can be worked out by
 * hand. Two plain tests need no database: they check the text-to-enum mappings and the account
 * reference's derived texts.
 */
#include "Norv/Base/Exceptions.h"
#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Testing/TempDir.h"
#include "Norv/Vorerev/App/Services/Accounts/ColorHash.h"
#include "Norv/Vorerev/App/Services/History/ExecutionHistoryServices.h"
#include "Norv/Vorerev/App/Services/History/ExecutionLogReader.h"
#include "Norv/Vorerev/App/Services/LegStatus.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfigJson.h"
#include "Norv/Vorerev/State/Repositories/BrokerAccountsRepository.h"
#include "Norv/Vorerev/State/Repositories/ExecutionSetsRepository.h"
#include "Norv/Vorerev/State/Repositories/OrdersRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyEventsRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyInstancesRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyTemplatesRepository.h"
#include "Norv/Vorerev/State/StateDb.h"
#include "Norv/Sqlite/Connection.h"

#include <gtest/gtest.h>

#include <stop_token>

namespace {

using namespace Norv::Vorerev::App::Services;
using namespace Norv::Vorerev::State;
using namespace Norv::Vorerev::State::Repositories;
using Norv::Base::Decimal;
using Norv::Base::Instant;
using Norv::Base::TimeSpan;
using Norv::Vorerev::App::LegRole;

Instant T0() { return Instant::FromUtc(2024, 5, 6, 7, 0, 0); }
// Offset from T0 in milliseconds, which may be fractional. A tick is 100 ns, so one millisecond is
// 10,000 ticks: At(12.5) adds 125,000 ticks, and the smallest step is 0.0001 ms. The cast cuts off
// what is below a tick.
Instant At(double ms) { return T0() + TimeSpan::FromTicks(static_cast<std::int64_t>(ms * 10'000)); }
Decimal Dec(const char* text) { return Decimal::Parse(text); }

// Serializes a configuration through the engine, so the reader can parse it back and find the
// point size in it. The other optional sections are switched on with default values; the tests
// check nothing about them.
std::string ConfigWithPointSize(const char* pointSize) {
    using namespace Norv::Vorerev::Engine;
    HedgingConfig config;
    config.Accounts.emplace();
    config.Instrument = InstrumentConfig{"XAUUSD", Decimal::Parse(pointSize), 2};
    config.Execution.emplace();
    config.EntryRule.emplace();
    config.CloseRule.emplace();
    config.SurvivorRule.emplace();
    config.EventLegC.emplace();
    config.MarketProtection.emplace();
    return HedgingConfigJson::Serialize(config);
}

// A migrated state database in a temporary file with the hedge template; each test seeds what
// it needs through the real repositories.
class ExecutionLogReaderTest : public ::testing::Test {
protected:
    // Members are initialized before this body runs, so Templates is usable although it is
    // declared further down. The template is stored first because the instances added later refer
    // to it as tpl.
    ExecutionLogReaderTest() {
        StrategyTemplateRecord templ;
        templ.Id = "tpl";
        templ.TypeCode = "multi_account_hedge_arbitrage";
        templ.DisplayName = "Hedge";
        templ.Version = 3;
        templ.DefaultConfigJson = "{}";
        templ.CreatedAt = templ.UpdatedAt = T0();
        Templates.Upsert(templ);
    }
    // Runs before the members are destroyed. The repositories share ownership of the database, so
    // it is ended explicitly here, ahead of the temporary folder that holds its file.
    ~ExecutionLogReaderTest() override { Db->Dispose(); }

    // Stores an account whose broker name and server come from company. The order number does two
    // jobs: it ends the login (0 gives 1000, 2 gives 1002) and moves the creation time by that
    // many seconds, so accounts with different numbers do not tie.
    void Account(const std::string& id, const std::string& company, int order = 0, bool enabled = true) {
        BrokerAccountRecord r;
        r.Id = id;
        r.DisplayName = "Account " + id;
        r.CompanyName = company;
        r.Platform = "mt4";
        r.Server = company + "-Live";
        r.Login = "100" + std::to_string(order);
        r.Enabled = enabled;
        r.CreatedAt = r.UpdatedAt = T0() + TimeSpan::FromSeconds(order);
        Accounts.Insert(r);
    }

    // displayName is absent by default, and the default config is valid JSON without an
    // instrument; a test about names or point sizes passes its own.
    void Instance(const std::string& id, std::optional<std::string> displayName = std::nullopt,
                  std::string config = "{\"v\":3}", Instant createdAt = T0()) {
        StrategyInstanceRecord r;
        r.Id = id;
        r.TemplateId = "tpl";
        r.TypeCode = "multi_account_hedge_arbitrage";
        r.DisplayName = std::move(displayName);
        r.ConfigSnapshotJson = std::move(config);
        r.Status = "Hedging";
        r.CreatedAt = r.UpdatedAt = createdAt;
        r.StrategyContractVersion = 3;
        Instances.Insert(r);
    }

    // Stores a set under an id such as SI-1-set-2 and returns the record for Order and Event to
    // link to. The creation time is createdAt if given, else the opening time, else T0.
    ExecutionSetRecord Set(const std::string& instance, int seq, std::optional<Instant> openedAt,
                           std::string status = "Closed", std::optional<Instant> createdAt = std::nullopt) {
        ExecutionSetRecord r;
        r.Id = instance + "-set-" + std::to_string(seq);
        r.StrategyInstanceId = instance;
        r.SequenceNo = seq;
        r.Status = std::move(status);
        r.OpenedAt = openedAt;
        r.CreatedAt = r.UpdatedAt = createdAt.value_or(openedAt.value_or(T0()));
        Sets.Insert(r);
        return r;
    }

    // Only builds the record; the caller changes it as needed and then stores it with
    // Orders.Upsert. The id is the set id plus the role, such as SI-1-set-1-A, so a role can occur
    // once per set. Opening time, prices and profit are left unset.
    OrderRecord Order(const ExecutionSetRecord& set, const std::string& role, const std::string& account,
                      Instant createdAt, std::string side = "Buy") {
        OrderRecord r;
        r.Id = set.Id + "-" + role;
        r.ExecutionSetId = set.Id;
        r.StrategyInstanceId = set.StrategyInstanceId;
        r.AccountId = Norv::Vorerev::Core::AccountId(account);
        r.Role = role;
        r.Symbol = Norv::Vorerev::Core::Symbol("XAUUSD");
        r.Side = std::move(side);
        r.RequestedVolume = Dec("0.10");
        r.Status = "Opened";
        r.CreatedAt = r.UpdatedAt = createdAt;
        return r;
    }

    // Without an orderId the event belongs to the set as a whole, which matters to the request
    // latency: such an event must not be credited to an order.
    void Event(const ExecutionSetRecord& set, const std::string& kind, Instant at,
               std::optional<std::string> orderId = std::nullopt) {
        Events.Append(StrategyEventAppend{set.StrategyInstanceId, set.Id, std::move(orderId), at, kind, "Information",
                                          "{}"});
    }

    ExecutionLogSnapshot Load(int maxSets, std::optional<std::string> accountId = std::nullopt,
                              std::optional<Instant> since = std::nullopt) {
        return Reader.Load(ExecutionLogQuery{since, maxSets, std::move(accountId)});
    }

    // The declaration order of these members matters: Db needs the folder, the repositories need
    // Db, and the reader needs the repositories. Destruction runs backwards, so the folder goes
    // last.
    Norv::Testing::TempDir Dir{"norv-history"};
    std::shared_ptr<StateDb> Db =
        std::make_shared<StateDb>(StateOptions{}, (Dir / "state.db").string(), nullptr);
    StrategyTemplatesRepository Templates{Db};
    std::shared_ptr<BrokerAccountsRepository> AccountsRepo = std::make_shared<BrokerAccountsRepository>(Db);
    // A plain reference for the helpers, beside the shared pointer that the reader and the service
    // container need. It has to follow that pointer in the class, since it is bound by
    // dereferencing it; the members below repeat the pattern.
    BrokerAccountsRepository& Accounts = *AccountsRepo;
    std::shared_ptr<StrategyInstancesRepository> InstancesRepo = std::make_shared<StrategyInstancesRepository>(Db);
    StrategyInstancesRepository& Instances = *InstancesRepo;
    std::shared_ptr<ExecutionSetsRepository> SetsRepo = std::make_shared<ExecutionSetsRepository>(Db);
    ExecutionSetsRepository& Sets = *SetsRepo;
    std::shared_ptr<OrdersRepository> OrdersRepo = std::make_shared<OrdersRepository>(Db);
    OrdersRepository& Orders = *OrdersRepo;
    std::shared_ptr<StrategyEventsRepository> EventsRepo = std::make_shared<StrategyEventsRepository>(Db);
    StrategyEventsRepository& Events = *EventsRepo;
    std::shared_ptr<Norv::Testing::CapturingLogger> Logger =
        std::make_shared<Norv::Testing::CapturingLogger>("Norv.Vorerev.App.Services.ExecutionLogReader");
    ExecutionLogReader Reader{AccountsRepo, InstancesRepo, SetsRepo, OrdersRepo, EventsRepo, Logger};
};

TEST_F(ExecutionLogReaderTest, NoSetIsReturnedForAMaxSetsOfZeroOrBelowWhileEveryAccountIsStillListed) {
    Account("acc-a", "Alpha");
    Account("acc-b", "Beta", 1, /*enabled=*/false);
    Instance("SI-1");
    const auto set = Set("SI-1", 1, At(0));
    // A set with an order is in the store, so the empty results below come from the limit and not
    // from an empty ledger.
    Orders.Upsert(Order(set, "A", "acc-a", At(0)));

    for (const int maxSets : {0, -5}) {
        // Without this the second round would find two SnapshotLoaded entries and fail the count
        // of one.
        Logger->Clear();
        const ExecutionLogSnapshot snapshot = Load(maxSets);
        EXPECT_TRUE(snapshot.Sets.empty()) << maxSets;
        EXPECT_TRUE(snapshot.Orders.empty()) << maxSets;
        EXPECT_TRUE(snapshot.Strategies.empty()) << maxSets;
        ASSERT_EQ(snapshot.Accounts.size(), 2U) << "disabled accounts are listed too";
        EXPECT_EQ(snapshot.Accounts[1].Id, "acc-b");
        EXPECT_TRUE(snapshot.Accounts[0].Bound);
        EXPECT_FALSE(snapshot.Accounts[1].Bound) << "a removed account is listed, not bound";
        EXPECT_TRUE(Logger->HasMessage(Norv::Base::LogLevel::Debug, "Execution Log snapshot loaded: 0 sets, 0 orders."));
        ASSERT_EQ(Logger->ByEventId(1).size(), 1U);
        EXPECT_EQ(Logger->ByEventId(1)[0].EventId.Name, "SnapshotLoaded");
    }
}

TEST_F(ExecutionLogReaderTest, TheAccountFilterAppliesAfterTheCutAndASetWithoutOrdersOnlyPassesWithoutIt) {
    Account("acc-a", "Alpha");
    Account("acc-b", "Beta", 1);
    Instance("SI-1");
    const auto oldest = Set("SI-1", 1, At(0));
    const auto middle = Set("SI-1", 2, At(1000));
    const auto newest = Set("SI-1", 3, At(2000));
    Set("SI-1", 4, At(3000));  // no orders
    Orders.Upsert(Order(oldest, "A", "acc-a", At(0)));
    Orders.Upsert(Order(middle, "A", "acc-b", At(1000)));
    Orders.Upsert(Order(newest, "A", "acc-b", At(2000)));

    // The newest three of the four sets: 4, 3 and 2. The set without orders takes up a place in
    // the cut.
    const auto all = Load(3);
    ASSERT_EQ(all.Sets.size(), 3U);
    EXPECT_EQ(all.Sets[0].Id, "SI-1-set-4");
    EXPECT_TRUE(all.Sets[0].Legs.empty());
    EXPECT_TRUE(all.Sets[0].Symbols.empty());
    EXPECT_TRUE(all.Sets[0].Accounts.empty());
    EXPECT_EQ(all.Sets[0].Volume, Decimal());
    EXPECT_EQ(all.Sets[0].LatencyMs, std::nullopt);  // no leg, so no confirmed open

    // acc-a's only set lies beyond the cut of 3, so nothing comes back for it.
    EXPECT_TRUE(Load(3, "acc-a").Sets.empty());
    // Still cut to sets 4, 3 and 2 first; set 4 has no order of acc-b and drops out, which leaves
    // two.
    const auto forB = Load(3, "acc-b");
    ASSERT_EQ(forB.Sets.size(), 2U);
    EXPECT_EQ(forB.Sets[0].Id, "SI-1-set-3");
    EXPECT_EQ(forB.Sets[1].Id, "SI-1-set-2");
    EXPECT_EQ(Load(4, "acc-a").Sets.size(), 1U);
    EXPECT_EQ(Load(4, "").Sets.size(), 4U) << "an empty account id filters nothing";
    EXPECT_TRUE(Load(4, "ACC-A").Sets.empty()) << "the account id compares exactly";
}

TEST_F(ExecutionLogReaderTest, SinceKeepsASetOpenedExactlyThenAndJudgesAnUnopenedSetByItsCreation) {
    Instance("SI-1");
    Set("SI-1", 1, At(5000));
    Set("SI-1", 2, std::nullopt, "Pending", At(4000));

    struct Case {
        double sinceMs;
        std::vector<std::string> expected;
    };
    // Set 1 opened at 5000 ms; set 2 has no opening time and was created at 4000 ms. The bound is
    // inclusive: 5000 keeps set 1 and 4000 keeps both. 5001 keeps none, and 4000.0001, one tick
    // later than 4000, already drops set 2.
    for (const Case& c : {Case{5000, {"SI-1-set-1"}}, Case{5001, {}}, Case{4000, {"SI-1-set-1", "SI-1-set-2"}},
                          Case{4000.0001, {"SI-1-set-1"}}}) {
        const auto snapshot = Load(10, std::nullopt, At(c.sinceMs));
        std::vector<std::string> ids;
        for (const auto& set : snapshot.Sets) ids.push_back(set.Id);
        EXPECT_EQ(ids, c.expected) << "since " << c.sinceMs << " ms";
    }
}

TEST_F(ExecutionLogReaderTest, LatenciesRoundHalfToEvenAndOnlyConfirmationsAfterCreationCount) {
    Account("acc-a", "Alpha");
    Instance("SI-1");
    struct Case {
        const char* name;
        std::optional<double> orderOpenedMs;  // after the order's creation at 100 ms
        bool hasFillPrice;
        std::optional<double> setOpenedMs;  // the set is created at 0 ms
        std::optional<double> openedEventMs;
        std::optional<double> expectedConfirmMs;
        std::optional<std::int32_t> expectedFillMs;  // not read without a confirmed open
    };
    const std::vector<Case> cases{
        {"12.5 ms rounds to 12", 112.5, true, 50, std::nullopt, 112.5, 12},
        {"13.5 ms rounds to 14", 113.5, true, 50, std::nullopt, 113.5, 14},
        {"order confirmation at creation falls back to the set's", 100, true, 150, std::nullopt, 150, 50},
        {"an invalid set time falls back to the opened event", 100, true, 0, 170, 170, 70},
        {"no fill price: no confirmation", 100, false, 150, 170, std::nullopt, std::nullopt},
        {"clock skew: a confirmation before creation is invalid", 90, false, 150, std::nullopt, std::nullopt,
         std::nullopt},
        {"a fill price but no open confirmed anywhere: no fill time", std::nullopt, true, std::nullopt, std::nullopt,
         std::nullopt, std::nullopt},
    };
    int seq = 0;
    for (const Case& c : cases) {
        ++seq;
        ExecutionSetRecord set;
        set.Id = "set-" + std::to_string(seq);
        set.StrategyInstanceId = "SI-1";
        set.SequenceNo = seq;
        set.Status = "Closed";
        // The cases share one database. Creating this set a day after the previous one makes it
        // the newest, so Load(1) returns this case alone.
        set.CreatedAt = set.UpdatedAt = At(0) + TimeSpan::FromDays(seq);
        if (c.setOpenedMs) set.OpenedAt = set.CreatedAt + TimeSpan::FromTicks(static_cast<std::int64_t>(*c.setOpenedMs * 10'000));
        Sets.Insert(set);
        const Instant base = set.CreatedAt;
        auto offset = [&](double ms) { return base + TimeSpan::FromTicks(static_cast<std::int64_t>(ms * 10'000)); };
        OrderRecord order = Order(set, "A", "acc-a", offset(100));
        if (c.orderOpenedMs) order.OpenedAt = offset(*c.orderOpenedMs);
        if (c.hasFillPrice) order.FilledPrice = Dec("2000.00");
        Orders.Upsert(order);
        if (c.openedEventMs) {
            // The later event is stored first, so taking the first stored one would give 175 ms
            // instead of 170.
            Event(set, "execution_set.opened", offset(*c.openedEventMs + 5));
            Event(set, "execution_set.opened", offset(*c.openedEventMs));  // the earlier one counts
        }

        const auto snapshot = Load(1);
        ASSERT_EQ(snapshot.Orders.size(), 1U) << c.name;
        const ExecOrderDto& leg = snapshot.Orders[0];
        const std::optional<Instant> expected =
            c.expectedConfirmMs ? std::optional<Instant>(offset(*c.expectedConfirmMs)) : std::nullopt;
        EXPECT_EQ(leg.OpenConfirmedAt, expected) << c.name;
        EXPECT_EQ(leg.FillMs, c.expectedFillMs) << c.name;
        // The set's latency is its one leg's, and not read while that leg's open is unconfirmed.
        ASSERT_EQ(snapshot.Sets.size(), 1U) << c.name;
        EXPECT_EQ(snapshot.Sets[0].LatencyMs, c.expectedFillMs) << c.name;
        // Created means the confirmed open when there is one, and the order's creation otherwise;
        // the submission stays at the order's creation either way.
        EXPECT_EQ(leg.Created, expected.value_or(offset(100))) << c.name;
        EXPECT_EQ(leg.OpenSubmittedAt, offset(100)) << c.name;
    }
}

TEST_F(ExecutionLogReaderTest, RequestLatencyTakesTheEarliestSubmitEventOfTheOrder) {
    Account("acc-a", "Alpha");
    Instance("SI-1");
    const auto set = Set("SI-1", 1, At(1000));
    Orders.Upsert(Order(set, "A", "acc-a", At(100)));
    Orders.Upsert(Order(set, "B", "acc-a", At(100)));
    Orders.Upsert(Order(set, "C", "acc-a", At(100)));
    // Order A was created at 100 ms. Its events lie at 140 and 130, the later one stored first, so
    // the answer 130 - 100 = 30 needs the earliest and not the first stored. The kinds differ, so
    // a requote counts as well as an acceptance.
    Event(set, "order.submit.accepted", At(140), set.Id + "-A");
    Event(set, "order.submit.requoted", At(130), set.Id + "-A");
    Event(set, "order.submit.accepted", At(90), set.Id + "-B");  // before creation
    // Counting this one for order C would give 20 ms instead of the expected 0.
    Event(set, "order.submit.accepted", At(120));                // names no order

    const auto legs = Load(1).Sets.at(0).Legs;
    ASSERT_EQ(legs.size(), 3U);
    EXPECT_EQ(legs[0].ReqMs, 30);
    EXPECT_EQ(legs[1].ReqMs, 0);
    EXPECT_EQ(legs[2].ReqMs, 0) << "no submit event";
}

TEST_F(ExecutionLogReaderTest, SlippageIsSignedAgainstTheOrderAndOnlyBrokerProfitIsMoney) {
    Account("acc-a", "Alpha");
    Account("acc-b", "Beta", 1);
    Instance("SI-1");
    const auto set = Set("SI-1", 1, At(0));
    OrderRecord buy = Order(set, "A", "acc-a", At(0), "Buy");
    buy.RequestedPrice = Dec("1.10000");
    buy.FilledPrice = Dec("1.10012");
    OrderRecord sell = Order(set, "B", "acc-b", At(0), "Sell");
    // The same prices as the buy, 0.00012 above the request. Paying more is a loss to a buyer and
    // receiving more a gain to a seller, so the sign turns: positive means worse than asked.
    sell.RequestedPrice = Dec("1.10000");
    sell.FilledPrice = Dec("1.10012");
    OrderRecord unpriced = Order(set, "C", "acc-b", At(0), "Sell");
    unpriced.FilledPrice = Dec("1.10012");
    for (const auto& order : {buy, sell, unpriced}) Orders.Upsert(order);

    const auto legs = Load(1).Sets.at(0).Legs;
    EXPECT_TRUE(legs[0].HasSlippage);
    EXPECT_EQ(legs[0].Slip, Dec("0.00012"));
    EXPECT_EQ(legs[1].Slip, Dec("-0.00012"));
    // Slip is 0 here too, so the flag is what tells a missing requested price from a fill exactly
    // at the request.
    EXPECT_FALSE(legs[2].HasSlippage);
    EXPECT_EQ(legs[2].Slip, Decimal());
}

// The ledger holds no contract size: a price move times lots ("+$0.15" for about $15 on gold)
// is not a money figure, so only the broker's stored profit counts.
TEST_F(ExecutionLogReaderTest, AnOrderWithoutStoredProfitHasNoProfitWhileItsNotionalStaysAsVolume) {
    Account("acc-a", "Alpha");
    Instance("SI-1");
    const auto set = Set("SI-1", 1, At(0));
    for (const char* role : {"A", "B"}) {
        OrderRecord order = Order(set, role, "acc-a", At(0));
        order.FilledPrice = Dec("2000.00");
        order.ClosePrice = Dec("2001.50");
        order.FilledVolume = Dec("0.10");
        order.Status = "Closed";
        // Both legs have the same prices and volume, and only B gets a stored profit, so the
        // unknown figure on A cannot be put down to missing prices.
        if (std::string(role) == "B") {
            // 15.005 lies halfway between two cents. Ties to even gives 15.00, where rounding half
            // up would give 15.01.
            order.Profit = Dec("15.005");
            order.Commission = Dec("-0.70");
        }
        Orders.Upsert(order);
    }

    const auto snapshot = Load(1);
    const ExecSetDto& dto = snapshot.Sets.at(0);
    EXPECT_FALSE(dto.Legs[0].Pnl.IsKnown());
    EXPECT_EQ(dto.Legs[1].Pnl, Norv::Vorerev::App::Figure::Known(Dec("15.00"))) << "rounded to cents, ties to even";
    EXPECT_FALSE(dto.Pnl.IsKnown()) << "a closed leg without a stored profit leaves the total unknown, no partial sum";
    EXPECT_EQ(dto.Volume, Dec("400")) << "2 x 2000.00 x 0.10";
    EXPECT_FALSE(dto.Legs[0].HasFeeBreakdown);
    // A stored commission alone makes a breakdown; the absent swap then reads as 0.
    EXPECT_TRUE(dto.Legs[1].HasFeeBreakdown);
    EXPECT_EQ(dto.Legs[1].Commission, Dec("-0.70"));
    EXPECT_EQ(dto.Legs[1].Swap, Decimal());
}

TEST_F(ExecutionLogReaderTest, ASetTotalIsKnownOnlyWhenEveryLegThatOpenedHasItsProfit) {
    Account("acc-a", "Alpha");
    Instance("SI-1");
    struct Leg {
        const char* Status;
        std::optional<const char*> Profit;
    };
    // A leg that never opened has no profit to wait for, so OpenFailed leaves the total known. An
    // Opened or Closing leg without a profit makes it unknown, even beside a leg that has one.
    const struct {
        const char* Name;
        std::vector<Leg> Legs;
        bool HasPnl;
    } cases[] = {
        {"both closed with profits", {{"Closed", "3"}, {"Closed", "-1"}}, true},
        {"one leg never opened", {{"Closed", "3"}, {"OpenFailed", std::nullopt}}, true},
        {"running set", {{"Opened", std::nullopt}, {"Opened", std::nullopt}}, false},
        {"closing leg without profit", {{"Closed", "3"}, {"Closing", std::nullopt}}, false},
    };
    int sequence = 0;
    for (const auto& c : cases) {
        ++sequence;
        const auto set = Set("SI-1", sequence, At(sequence));
        for (std::size_t i = 0; i < c.Legs.size(); ++i) {
            OrderRecord order = Order(set, i == 0 ? "A" : "B", "acc-a", At(sequence));
            order.Status = c.Legs[i].Status;
            if (c.Legs[i].Profit) order.Profit = Dec(*c.Legs[i].Profit);
            Orders.Upsert(order);
        }
        const auto snapshot = Load(1);
        ASSERT_EQ(snapshot.Sets.size(), 1u) << c.Name;
        EXPECT_EQ(snapshot.Sets[0].Pnl.IsKnown(), c.HasPnl) << c.Name;
    }
}

TEST_F(ExecutionLogReaderTest, ALegCarriesItsRefusalItsFillAndWhetherItsBrokerClosedItWithoutFigures) {
    Account("acc-a", "Alpha");
    Instance("SI-1");
    struct Case {
        const char* Name;
        const char* Status;
        std::optional<const char*> Filled, Close, Profit;
        std::optional<std::string> FailureMessage;
        bool HasFillPrice, ClosedAtBroker;
    };
    // A Closed leg with neither a close price nor a profit counts as closed at the broker; with a
    // close price alone it does not. The refused and the submitted leg lack both figures too, but
    // their status keeps the flag down.
    const Case cases[] = {
        {"filled and closed", "Closed", "2000.5", "2001", "5", std::nullopt, true, false},
        {"refused", "OpenFailed", std::nullopt, std::nullopt, std::nullopt, "Not enough money", false, false},
        {"closed at broker", "Closed", "2000.5", std::nullopt, std::nullopt, std::nullopt, true, true},
        // A close price alone is a close the strategy booked: its profit is just not stored.
        {"closed without profit", "Closed", "2000.5", "2001", std::nullopt, std::nullopt, true, false},
        {"still on its way", "Submitted", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, false},
    };
    int sequence = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ++sequence;
        const auto set = Set("SI-1", sequence, At(sequence));
        OrderRecord order = Order(set, "A", "acc-a", At(sequence));
        order.Status = c.Status;
        // Set in each case, so Px has something to fall back on when nothing was filled;
        // HasFillPrice tells which of the two prices it is.
        order.RequestedPrice = Dec("2000.25");
        if (c.Filled) order.FilledPrice = Dec(*c.Filled);
        if (c.Close) order.ClosePrice = Dec(*c.Close);
        if (c.Profit) order.Profit = Dec(*c.Profit);
        if (c.FailureMessage) order.FailureCode = "Rejected";
        order.FailureMessage = c.FailureMessage;
        Orders.Upsert(order);
        const auto snapshot = Load(1);
        ASSERT_EQ(snapshot.Sets.size(), 1u);
        ASSERT_EQ(snapshot.Sets[0].Legs.size(), 1u);
        const ExecOrderDto& leg = snapshot.Sets[0].Legs[0];
        EXPECT_EQ(leg.HasFillPrice, c.HasFillPrice);
        EXPECT_EQ(leg.Px, c.Filled ? Dec(*c.Filled) : Dec("2000.25")) << "the requested price stands in, unshown";
        EXPECT_EQ(leg.FailureCode, c.FailureMessage ? std::optional<std::string>("Rejected") : std::nullopt);
        EXPECT_EQ(leg.FailureMessage, c.FailureMessage);
        EXPECT_EQ(leg.ClosedAtBroker, c.ClosedAtBroker);
        EXPECT_EQ(snapshot.Sets[0].ClosedAtBroker, c.ClosedAtBroker);
    }
}

TEST_F(ExecutionLogReaderTest, CloseTimesComeFromTheOrderTheSetOrItsEvents) {
    Account("acc-a", "Alpha");
    Instance("SI-1");
    const auto set = Set("SI-1", 1, At(100));
    // The events are stored out of time order, so the reader has to choose by time: closing at 500
    // comes before the wind-down at 600, and closed at 800 before reconciled_closed at 900.
    Event(set, "strategy.winddown_started", At(600));
    Event(set, "execution_set.closing", At(500));
    Event(set, "execution_set.reconciled_closed", At(900));
    Event(set, "execution_set.closed", At(800));

    OrderRecord closedByItself = Order(set, "A", "acc-a", At(0));
    closedByItself.Status = "Opened";
    // The order's own closed time of 700 wins over the set's 800, and it counts as a close
    // although the status still reads Opened.
    closedByItself.ClosedAt = At(700);
    OrderRecord closedBySet = Order(set, "B", "acc-a", At(0));
    closedBySet.Status = "Closing";
    // There is no closed time here but a close price, so the confirmation is borrowed from the
    // set: 800.
    closedBySet.ClosePrice = Dec("2001");
    OrderRecord open = Order(set, "C", "acc-a", At(0));
    for (const auto& order : {closedByItself, closedBySet, open}) Orders.Upsert(order);

    const ExecSetDto dto = Load(1).Sets.at(0);
    EXPECT_EQ(dto.CloseSubmittedAt, At(500));
    EXPECT_EQ(dto.CloseConfirmedAt, At(800)) << "the earliest close event, the set having no closed time";
    // Taken from the set, which was created at 100; its orders were created at 0.
    EXPECT_EQ(dto.OpenSubmittedAt, At(100));
    EXPECT_EQ(dto.Legs[0].CloseSubmittedAt, At(500)) << "an order with a closed time";
    EXPECT_EQ(dto.Legs[0].CloseConfirmedAt, At(700));
    EXPECT_EQ(dto.Legs[1].CloseSubmittedAt, At(500)) << "an order in status Closing";
    EXPECT_EQ(dto.Legs[1].CloseConfirmedAt, At(800));
    EXPECT_EQ(dto.Legs[2].CloseSubmittedAt, std::nullopt);
    EXPECT_EQ(dto.Legs[2].CloseConfirmedAt, std::nullopt) << "no close price";
}

TEST_F(ExecutionLogReaderTest, AccountReferencesShareOneColourPerCompanyAndADeletedAccountGetsAFallback) {
    Account("acc-a", "Alpha", 0);
    Account("acc-b", "Alpha", 1);
    Account("acc-c", "Gamma", 2);
    Instance("SI-1");
    const auto set = Set("SI-1", 1, At(0));
    Orders.Upsert(Order(set, "A", "acc-a", At(0)));
    Orders.Upsert(Order(set, "B", "acc-b", At(0)));
    // An order whose account row is gone altogether (the store only soft-deletes, so this is a
    // ledger written by other means).
    Db->Execute([](Norv::Sqlite::Connection& c, std::stop_token) { c.Execute("PRAGMA foreign_keys = OFF;"); });
    Orders.Upsert(Order(set, "C", "acc-gone", At(0)));

    const auto snapshot = Load(1);
    ASSERT_EQ(snapshot.Accounts.size(), 3U);
    EXPECT_EQ(snapshot.Accounts[0].Platform, "MT4");
    EXPECT_EQ(snapshot.Accounts[0].ColorHex, snapshot.Accounts[1].ColorHex);
    // The colour is derived from the company name and not from the account id, so acc-a and acc-b
    // share it.
    EXPECT_EQ(snapshot.Accounts[0].ColorHex, ColorHash::DeriveHex("Alpha", 0.65, 0.5));
    EXPECT_NE(snapshot.Accounts[0].ColorHex, snapshot.Accounts[2].ColorHex);

    const ExecSetDto& dto = snapshot.Sets.at(0);
    ASSERT_EQ(dto.Accounts.size(), 3U);
    // With no account row to read, the id stands in for the broker name and for the text the
    // colour is derived from; platform, login and server are empty.
    EXPECT_EQ(dto.Accounts[2], (ExecAccountRef{"acc-gone", "acc-gone", "", ColorHash::DeriveHex("acc-gone", 0.65, 0.5),
                                               "", ""}));
    EXPECT_EQ(dto.Legs[2].Broker, "acc-gone");
    EXPECT_EQ(dto.Legs[0].Login, "1000");
    EXPECT_EQ(dto.Legs[0].Server, "Alpha-Live");
}

TEST_F(ExecutionLogReaderTest, OrdersComeNewestFirstAcrossSetsWhileLegsKeepStoreOrder) {
    Account("acc-a", "Alpha");
    Instance("SI-1", "Gold pair", ConfigWithPointSize("0.1"));
    // This config is not valid JSON. The load must go on regardless and leave the point size
    // absent.
    Instance("SI-2", std::nullopt, "{not json", T0() - TimeSpan::FromDays(1));
    const auto older = Set("SI-2", 1, At(0));
    const auto newer = Set("SI-1", 1, At(1000));
    // Stored in the order B then A; the set lists A first (by role).
    OrderRecord olderB = Order(older, "B", "acc-a", At(50));
    // The client's order id ends up as the leg's Comment, not as its Ticket.
    olderB.ClientOrderId = "cid-1";
    Orders.Upsert(olderB);
    Orders.Upsert(Order(older, "A", "acc-a", At(10)));
    Orders.Upsert(Order(newer, "A", "acc-a", At(1010)));
    OrderRecord newerB = Order(newer, "B", "acc-a", At(1020));
    newerB.PlatformOrderId = "T-77";
    Orders.Upsert(newerB);

    const auto snapshot = Load(10);
    ASSERT_EQ(snapshot.Sets.size(), 2U);
    EXPECT_EQ(snapshot.Sets[0].Id, newer.Id);
    std::vector<std::string> ids, tickets;
    for (const auto& order : snapshot.Orders) {
        ids.push_back(order.OrderId);
        tickets.push_back(order.Ticket);
    }
    // Creation times are 1020 and 1010 in the newer set, 50 and 10 in the older, so B precedes A
    // here in both. The set's own Legs list A first.
    EXPECT_EQ(ids, (std::vector<std::string>{newer.Id + "-B", newer.Id + "-A", older.Id + "-B", older.Id + "-A"}));
    EXPECT_EQ(tickets, (std::vector<std::string>{"T-77", "", "", ""})) << "only the broker's tickets are tickets";
    EXPECT_EQ(snapshot.Sets[1].Legs[0].Role, LegRole::LegA);
    EXPECT_EQ(snapshot.Sets[1].Legs[1].Comment, "cid-1");
    EXPECT_EQ(snapshot.Sets[1].Legs[0].Comment, "");
    for (const auto& order : snapshot.Orders) {
        EXPECT_EQ(order.Route, "—");
        EXPECT_EQ(order.OrderType, "market");
        EXPECT_EQ(order.TimeInForce, "IOC");
    }

    // The point size comes from a readable configuration only.
    EXPECT_EQ(snapshot.Sets[0].Legs[0].PointSize, Dec("0.1"));
    EXPECT_EQ(snapshot.Sets[1].Legs[0].PointSize, std::nullopt);

    // Strategies by name; an instance without a display name is named by its type code.
    ASSERT_EQ(snapshot.Strategies.size(), 2U);
    EXPECT_EQ(snapshot.Strategies[0], (ExecStrategyRef{"SI-1", "Gold pair", "multi_account_hedge_arbitrage"}));
    EXPECT_EQ(snapshot.Strategies[1],
              (ExecStrategyRef{"SI-2", "multi_account_hedge_arbitrage", "multi_account_hedge_arbitrage"}));
    EXPECT_EQ(snapshot.Sets[1].Strategy, snapshot.Strategies[1]);
    EXPECT_TRUE(Logger->HasMessage(Norv::Base::LogLevel::Debug, "Execution Log snapshot loaded: 2 sets, 4 orders."));
}

TEST_F(ExecutionLogReaderTest, AStopRequestEndsTheLoadWithCancellation) {
    Instance("SI-1");
    std::stop_source stop;
    // Requested before Load begins, and with no set in the store, so Load must look at the token
    // even when there is nothing to go through. The caller gets an exception, not an empty
    // snapshot.
    stop.request_stop();
    EXPECT_THROW(Reader.Load(ExecutionLogQuery{std::nullopt, 10, std::nullopt}, stop.get_token()),
                 Norv::Base::OperationCanceledException);
}

TEST_F(ExecutionLogReaderTest, TheRegistrationBuildsTheReaderOverTheContainersRepositories) {
    Norv::Base::ServiceCollection services;
    services.AddSingletonInstance<IBrokerAccountsRepository>(AccountsRepo);
    services.AddSingletonInstance<IStrategyInstancesRepository>(InstancesRepo);
    services.AddSingletonInstance<IExecutionSetsRepository>(SetsRepo);
    services.AddSingletonInstance<IOrdersRepository>(OrdersRepo);
    services.AddSingletonInstance<IStrategyEventsRepository>(EventsRepo);
    AddExecutionHistoryServices(services);
    auto provider = services.BuildServiceProvider();
    // Stored after the provider is built. The reader still sees it because the container holds the
    // fixture's own repositories, not copies.
    Account("acc-a", "Alpha");
    auto reader = provider->GetRequiredService<IExecutionLogReader>();
    // Both requests must give one object, so the reader is shared and not built per request.
    EXPECT_EQ(reader, provider->GetRequiredService<IExecutionLogReader>());
    EXPECT_EQ(reader->Load(ExecutionLogQuery{}).Accounts.size(), 1U);
}

TEST(ExecutionLogMappings, StoredTextsMapByTheTablesAndUnknownTextsTakeTheDefaults) {
    using R = ExecutionLogReader;
    const std::optional<std::string> none;
    // The comparison is exact: a lower-case a is no role. An absent text gives None, like an
    // unknown one.
    for (const auto& [text, role] : std::vector<std::pair<std::optional<std::string>, LegRole>>{
             {"A", LegRole::LegA}, {"LegA", LegRole::LegA}, {"B", LegRole::LegB}, {"LegB", LegRole::LegB},
             {"C", LegRole::LegC}, {"LegC", LegRole::LegC}, {"a", LegRole::None}, {"Unknown", LegRole::None},
             {none, LegRole::None}}) {
        EXPECT_EQ(R::MapLegRole(text), role) << text.value_or("(null)");
    }
    // A leg keeps the ledger's own status; a text naming none is unconfirmed (open), never
    // pending or flat.
    using Norv::Vorerev::Engine::OrderStatus;
    for (const auto& [text, status] : std::vector<std::pair<std::optional<std::string>, OrderStatus>>{
             {"Opened", OrderStatus::Opened}, {"Closed", OrderStatus::Closed},
             {"OpenFailed", OrderStatus::OpenFailed}, {"CloseFailed", OrderStatus::CloseFailed},
             {"ModifyTpSlFailed", OrderStatus::ModifyTpSlFailed}, {"Pending", OrderStatus::Pending},
             {"Submitted", OrderStatus::Submitted}, {"PartiallyFilled", OrderStatus::PartiallyFilled},
             {"Closing", OrderStatus::Closing}, {"ModifyTpSlPending", OrderStatus::ModifyTpSlPending},
             {"Unknown", OrderStatus::Unknown}, {"closed", OrderStatus::Unknown},
             {none, OrderStatus::Unknown}}) {
        EXPECT_EQ(LegStatus::FromStored(text), status) << text.value_or("(null)");
    }
    // Texts outside the table count as Running. Canceled with one l is such a text, while
    // Cancelled is listed and maps to Failed.
    for (const auto& [text, status] : std::vector<std::pair<std::optional<std::string>, ExecSetStatus>>{
             {"Closed", ExecSetStatus::Completed}, {"Failed", ExecSetStatus::Failed},
             {"Cancelled", ExecSetStatus::Failed}, {"OpenCompensating", ExecSetStatus::Partial},
             {"ManualIntervention", ExecSetStatus::Partial}, {"Pending", ExecSetStatus::Running},
             {"Opening", ExecSetStatus::Running}, {"Hedging", ExecSetStatus::Running},
             {"Closing", ExecSetStatus::Running}, {"Canceled", ExecSetStatus::Running},
             {none, ExecSetStatus::Running}}) {
        EXPECT_EQ(R::MapSetStatus(text), status) << text.value_or("(null)");
    }
    EXPECT_EQ(R::ParseSide("Sell"), ExecSide::Sell);
    EXPECT_EQ(R::ParseSide("Buy"), ExecSide::Buy);
    // The match is exact here too: sell in lower case and an absent text both become Buy.
    EXPECT_EQ(R::ParseSide("sell"), ExecSide::Buy);
    EXPECT_EQ(R::ParseSide(none), ExecSide::Buy);
}

TEST(ExecAccountRefTest, EqualityCoversTheSixMembersAndTheTextFormPrintsTheDerivedOnesAfterThem) {
    const ExecAccountRef a{"acc-1", "Alpha Markets", "MT4", "#4B2DD2", "1001", "Alpha-Live"};
    ExecAccountRef b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<ExecAccountRef>{}(a), std::hash<ExecAccountRef>{}(b));
    b.Login = "1002";
    EXPECT_NE(a, b);
    // The six stored members come first, then four derived ones. The brush is the colour with FF
    // for full opacity put in front: #4B2DD2 gives #FF4B2DD2.
    EXPECT_EQ(a.ToString(),
              "ExecAccountRef { Id = acc-1, Broker = Alpha Markets, Platform = MT4, ColorHex = #4B2DD2, Login = 1001, "
              "Server = Alpha-Live, AccountPrimaryDisplay = Alpha-Live, AccountSubtitle = 1001 · Alpha Markets, "
              "Initial = A, ColorBrush = #FF4B2DD2 }");

    struct Case {
        ExecAccountRef ref;
        const char* primary;
        const char* subtitle;
        const char* initial;
    };
    // The primary text is the server, or the broker when the server is blank, and two spaces count
    // as blank. The subtitle joins login and broker, leaving out empty parts and a broker that is
    // already the primary text. The initial is the first character of the primary text, or a
    // question mark when that is empty; the Greek letter takes two bytes in UTF-8, so cutting
    // after one byte would break it.
    for (const Case& c : {
             Case{{"x", "Alpha", "", "#000000", "1001", "Alpha-Live"}, "Alpha-Live", "1001 · Alpha", "A"},
             Case{{"x", "Alpha", "", "#000000", "1001", "  "}, "Alpha", "1001", "A"},
             Case{{"x", "Alpha", "", "#000000", "", "Srv"}, "Srv", "Alpha", "S"},
             Case{{"x", "", "", "#000000", "1001", ""}, "", "1001", "?"},
             Case{{"x", "Ω-Markets", "", "#000000", "", ""}, "Ω-Markets", "", "Ω"},
         }) {
        EXPECT_EQ(c.ref.AccountPrimaryDisplay(), c.primary) << c.ref;
        EXPECT_EQ(c.ref.AccountSubtitle(), c.subtitle) << c.ref;
        EXPECT_EQ(c.ref.Initial(), c.initial) << c.ref;
    }
    // Text that is not a colour gives an opaque grey instead of an error, and lower-case digits
    // come out in upper case.
    EXPECT_EQ((ExecAccountRef{"x", "", "", "not a colour", "", ""}).ColorBrush(), "#FF808080");
    EXPECT_EQ((ExecAccountRef{"x", "", "", "#4b2dd2", "", ""}).ColorBrush(), "#FF4B2DD2");
}

// A leg the broker refused at open has no ticket: it shows none, and is known by its ledger id.
TEST_F(ExecutionLogReaderTest, ARefusedLegShowsNoTicketAndKeepsItsLedgerId) {
    Account("acc-a", "Alpha");
    Instance("SI-1");
    const auto set = Set("SI-1", 1, At(1));
    OrderRecord opened = Order(set, "A", "acc-a", At(1));
    opened.PlatformOrderId = "T-5";
    Orders.Upsert(opened);
    OrderRecord refused = Order(set, "B", "acc-a", At(1));
    refused.Status = "OpenFailed";
    Orders.Upsert(refused);
    const auto snapshot = Load(1);
    ASSERT_EQ(snapshot.Orders.size(), 2u);
    // Both orders have the same creation time, so the loop tells them apart by id and not by
    // position.
    for (const auto& leg : snapshot.Orders) {
        EXPECT_FALSE(leg.OrderId.empty());
        if (leg.OrderId == refused.Id) EXPECT_TRUE(leg.Ticket.empty()) << "the ledger id is no ticket";
        else EXPECT_EQ(leg.Ticket, "T-5");
    }
}

} // namespace
