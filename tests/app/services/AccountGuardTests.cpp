/*
 * Asks a guard whether one account may be removed or disconnected, and checks its answers and log
 * events against a ledger in an in-memory database. GuardRig writes the rows for a list of
 * instances, then builds the guard over that database, an order store that counts its reads and
 * can fail on demand, and a host stub whose running instance the test picks. The first test
 * tabulates the decisions; the others look at logging, repeated reads, unreadable data and the
 * order statuses that count. Host and order store can be altered after the rig is built, so one
 * guard can be asked again under changed conditions.
 */
#include "../../engine/HedgingConfigSamples.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Sqlite/Connection.h"
#include "Norv/Sqlite/Statement.h"
#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Vorerev/App/Services/Accounts/AccountGuard.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfigJson.h"
#include "Norv/Vorerev/State/Repositories/OrdersRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyInstanceAccountsRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyInstancesRepository.h"
#include "Norv/Vorerev/State/StateDb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace Svc = Norv::Vorerev::App::Services;
namespace Repos = Norv::Vorerev::State::Repositories;
namespace Engine = Norv::Vorerev::Engine;
using Norv::Vorerev::Core::AccountId;

// GuardRig inserts this account together with acc-y and acc-z, so the snapshots, orders and leg
// rows of a case can refer to any of the three.
constexpr const char* Checked = "acc-x";

// Answers whether it runs an instance and which, as the test says.
class RunningHost final : public Engine::IStrategyHost {
public:
    // Empty means that nothing runs. IsRunning and CurrentInstanceInfo both derive from this one
    // value, so they cannot contradict each other, and a test may change it between two calls to
    // the guard.
    std::optional<std::string> Running;

    bool IsRunning() const override { return Running.has_value(); }
    // Stays empty even while an instance runs, so the decisions tested here have to come from the
    // running id and the ledger, not from a status reported by the host.
    std::optional<Engine::StrategyInstanceStatus> CurrentStatus() const override { return std::nullopt; }
    std::shared_ptr<const Engine::ActiveInstanceInfo> CurrentInstanceInfo() const override {
        // Each call builds a new object that carries the running id and leaves the second member
        // at its default; with nothing running the caller gets null.
        return Running ? std::make_shared<const Engine::ActiveInstanceInfo>(Engine::ActiveInstanceInfo{*Running, {}})
                       : nullptr;
    }
    // From here on the operations are inert: they return defaults, and even Stop leaves Running as
    // it was. Only a test changes what the host reports.
    std::string StartHedging(const Engine::StartHedgingRequest&, std::stop_token) override { return {}; }
    Engine::StopOutcome Stop(Engine::StopReason, std::stop_token) override { return Engine::StopOutcome::Ended; }
    void Detach(std::stop_token) override {}
    void Pause(std::stop_token) override {}
    void Resume(std::stop_token) override {}
    void ConfirmEntry(std::stop_token) override {}
    Engine::ManualOpenResult ForceOpenManual(Engine::HedgingDirection, std::stop_token) override { return {}; }
    Engine::ManualCloseResult ForceCloseManual(std::stop_token) override { return {}; }
    Norv::Base::Decimal QueryFloatingPnl(std::stop_token) override { return {}; }
    std::shared_ptr<const LiveLegProfits> GetCurrentLiveLegProfits(std::stop_token) override { return nullptr; }
    void Reattach(const Engine::ReattachHedgingRequest&, const Engine::ReconstructedRuntimeState&,
                  std::stop_token) override {}
    void Dispose() override {}
};

// The real order store, counting the reads per instance; an instance's read can be made to fail.
class WatchedOrders final : public Repos::IOrdersRepository {
public:
    explicit WatchedOrders(std::shared_ptr<Repos::IOrdersRepository> inner) : m_inner(std::move(inner)) {}
    // Id of the one instance whose ListByInstance throws. The other methods keep passing through
    // to the real store, even for that instance.
    std::optional<std::string> Unreadable;
    // Keyed by instance id and raised before the failure check, so a read that throws is counted
    // too.
    std::map<std::string, int> Reads;

    void Upsert(const Repos::OrderRecord& record, std::stop_token token) override { m_inner->Upsert(record, token); }
    std::optional<Repos::OrderRecord> GetById(std::string_view id, std::stop_token token) override {
        return m_inner->GetById(id, token);
    }
    std::vector<Repos::OrderRecord> ListByExecutionSet(std::string_view id, std::stop_token token) override {
        return m_inner->ListByExecutionSet(id, token);
    }
    std::vector<Repos::OrderRecord> ListByInstance(std::string_view id, std::stop_token token) override {
        ++Reads[std::string(id)];
        // An empty optional is unequal to every id, so nothing throws until a test names an
        // instance.
        if (Unreadable == id) throw Norv::Base::IOException("database disk image is malformed");
        return m_inner->ListByInstance(id, token);
    }
    std::vector<Repos::OrderRecord> ListOpenByAccount(const AccountId& id, std::stop_token token) override {
        return m_inner->ListOpenByAccount(id, token);
    }

private:
    std::shared_ptr<Repos::IOrdersRepository> m_inner;
};

// One strategy instance and the rows that hang off it. An account can be tied to it in three
// independent ways, by the snapshot, by an order or by a leg row, and the cases set these
// separately to show which of them is enough for a refusal.
struct Instance {
    std::string Id;
    std::string Status;  // "Cancelled" ends it
    // Stored as given without being parsed, so a test can also put in text that holds no
    // configuration.
    std::string Snapshot;
    std::vector<std::pair<std::string, std::string>> Orders;  // account, status
    std::vector<std::pair<std::string, std::string>> Legs;    // account, role
};

// Takes the shared sample configuration and replaces only the three account ids and the enabled
// flag of C. The id of C is written even when C is disabled, which lets a case name an account
// solely in an entry that is switched off.
std::string ConfigNaming(const char* a, const char* b, bool cEnabled, const char* c) {
    auto config = Engine::Testing::SampleConfig();
    config.Accounts->A->AccountInstanceId = a;
    config.Accounts->B->AccountInstanceId = b;
    config.Accounts->C->Enabled = cEnabled;
    config.Accounts->C->AccountInstanceId = c;
    return Engine::HedgingConfigJson::Serialize(config);
}

// A ledger with the given instances, and a guard over it.
class GuardRig {
public:
    GuardRig(const std::vector<Instance>& instances, std::optional<std::string> running) {
        // An in-memory SQLite database starts empty for every rig, so the cases can reuse ids such
        // as SI-1 and o1 without clashing.
        m_db = std::make_shared<Norv::Vorerev::State::StateDb>(Norv::Vorerev::State::StateOptions{},
                                                               std::string(":memory:"), nullptr);
        // There is no column list, so the values must match the number and order of the table's
        // columns; a change to strategy_templates has to be followed here. The same holds for the
        // strategy_instance_accounts insert below.
        Exec("INSERT INTO strategy_templates VALUES ('tpl','multi_account_hedge_arbitrage','T',1,'{}',NULL,1,'2026-03-02T00:00:00.0000000+00:00','2026-03-02T00:00:00.0000000+00:00');");
        for (const char* account : {"acc-x", "acc-y", "acc-z"}) {
            Exec(std::string("INSERT INTO broker_accounts (id, display_name, company_name, platform, server, login, "
                             "enabled, created_at, updated_at) VALUES ('") +
                 account + "','n','c','mt4','s','l',1,'2026-03-02T00:00:00.0000000+00:00','2026-03-02T00:00:00.0000000+00:00');");
        }
        // Counts across all instances of the rig rather than starting again for each, because the
        // number alone makes up the order id.
        int order = 0;
        for (const auto& instance : instances) {
            Norv::Vorerev::State::Repositories::StrategyInstanceRecord row;
            row.Id = instance.Id;
            row.TemplateId = "tpl";
            row.TypeCode = "multi_account_hedge_arbitrage";
            row.ConfigSnapshotJson = instance.Snapshot;
            row.Status = instance.Status;
            row.CreatedAt = Norv::Base::Instant::FromUtc(2026, 3, 2);
            row.UpdatedAt = row.CreatedAt;
            Repos::StrategyInstancesRepository(m_db).Insert(row);
            // One set per instance, marked Closed whatever its orders say, so a refusal because of
            // open orders has to come from the order rows themselves. For SI-1 the id is set-SI-1,
            // which the order rows below repeat.
            Exec("INSERT INTO execution_sets (id, strategy_instance_id, sequence_no, status, created_at, updated_at) "
                 "VALUES ('set-" + instance.Id + "','" + instance.Id + "',1,'Closed','2026-03-02T00:00:00.0000000+00:00','2026-03-02T00:00:00.0000000+00:00');");
            // Only account and status vary between orders; role, symbol, side and volume are
            // fixed, as the cases do not depend on them.
            for (const auto& [account, status] : instance.Orders) {
                Exec("INSERT INTO orders (id, execution_set_id, strategy_instance_id, account_id, role, symbol, side, "
                     "requested_volume, status, created_at, updated_at) VALUES ('o" + std::to_string(++order) +
                     "','set-" + instance.Id + "','" + instance.Id + "','" + account + "','A','XAUUSD','Buy','0.10','" +
                     status + "','2026-03-02T00:00:00.0000000+00:00','2026-03-02T00:00:00.0000000+00:00');");
            }
            for (const auto& [account, role] : instance.Legs) {
                Exec("INSERT INTO strategy_instance_accounts VALUES ('" + instance.Id + "','" + account + "','" + role +
                     "','XAUUSD','0.10');");
            }
        }
        Host->Running = std::move(running);
        // The rig keeps the same wrapper that it hands to the guard, so Reads and Unreadable act
        // on exactly what the guard asks for.
        Orders = std::make_shared<WatchedOrders>(std::make_shared<Repos::OrdersRepository>(m_db));
        Guard = std::make_shared<Svc::AccountGuard>(std::make_shared<Repos::StrategyInstanceAccountsRepository>(m_db),
                                                    std::make_shared<Repos::StrategyInstancesRepository>(m_db), Orders,
                                                    Host, Log);
    }
    ~GuardRig() { m_db->Dispose(); }

    // Values are concatenated into the SQL text instead of being bound, so ids, accounts and
    // statuses used in a case must not contain a single quote.
    void Exec(const std::string& sql) {
        m_db->Execute([&](Norv::Sqlite::Connection& connection, std::stop_token) { connection.Execute(sql); });
    }

    // Host and Log are created by their initializers, before the constructor body runs, because
    // the body already passes them to the guard. Orders and Guard need the filled database and are
    // assigned at its end.
    std::shared_ptr<RunningHost> Host = std::make_shared<RunningHost>();
    std::shared_ptr<Norv::Testing::CapturingLogger> Log = std::make_shared<Norv::Testing::CapturingLogger>();
    std::shared_ptr<WatchedOrders> Orders;
    std::shared_ptr<Svc::AccountGuard> Guard;

private:
    std::shared_ptr<Norv::Vorerev::State::StateDb> m_db;
};

// The expected outcomes. Removal is refused with one of two texts, depending on whether a live
// instance or leftover open orders stand in the way; disconnecting is refused only for a live
// instance.
const Svc::AccountGuardDecision Allowed = Svc::AccountGuardDecision::AllowedDecision();
const auto LiveRemove = Svc::AccountGuardDecision::Refused("AccountDeleteBlockedLiveBody");
const auto OpenOrdersRemove = Svc::AccountGuardDecision::Refused("AccountDeleteBlockedOpenOrdersBody");
const auto LiveDisconnect = Svc::AccountGuardDecision::Refused("AccountDisconnectBlockedBody");

// Puts both questions to the same ledger. A running instance binds the account through its
// snapshot or a leg row, whatever the orders say. An instance that is parked binds it only while
// one of its orders may still be open. An ended instance no longer hinders a disconnect, but the
// account's own unsettled orders still block its removal.
TEST(AccountGuardTests, DecidesRemoveAndDisconnectFromTheLedgerAndTheHost) {
    const auto namesXasA = ConfigNaming(Checked, "acc-y", false, "acc-z");
    const auto namesXasB = ConfigNaming("acc-y", Checked, false, "acc-z");
    const auto namesXasC = ConfigNaming("acc-y", "acc-z", true, Checked);
    const auto namesXasOffC = ConfigNaming("acc-y", "acc-z", false, Checked);
    // Leaves the checked account out of the snapshot altogether, so a refusal in cases that use it
    // must come from the leg row.
    const auto namesOthers = ConfigNaming("acc-y", "acc-z", false, "acc-z");
    struct Case {
        const char* Name;
        std::vector<Instance> Instances;
        // The id the host reports. It need not be in Instances: one case lets SI-2 run while the
        // ledger holds only SI-1, and the parked SI-1 then does not count as running.
        std::optional<std::string> Running;
        Svc::AccountGuardDecision Remove;
        Svc::AccountGuardDecision Disconnect;
    };
    // Take the parked instance with an unknown order: its snapshot names others, acc-x has just a
    // leg row, and the Unknown order belongs to acc-y. Both answers are still refusals, so
    // exposure is judged over all orders of the instance and not only those of the account asked
    // about.
    const std::vector<Case> cases = {
        {"no instance, no order", {}, std::nullopt, Allowed, Allowed},
        {"running names it as A", {{"SI-1", "WaitingEntry", namesXasA, {}, {}}}, "SI-1", LiveRemove, LiveDisconnect},
        {"running names it as B", {{"SI-1", "Hedging", namesXasB, {{"acc-y", "Closed"}}, {}}}, "SI-1", LiveRemove,
         LiveDisconnect},
        {"running names it as enabled C", {{"SI-1", "WaitingEntry", namesXasC, {}, {}}}, "SI-1", LiveRemove,
         LiveDisconnect},
        {"running names it only as disabled C", {{"SI-1", "WaitingEntry", namesXasOffC, {}, {}}}, "SI-1", Allowed,
         Allowed},
        {"parked, every order settled", {{"SI-1", "Paused", namesXasA, {{Checked, "Closed"}, {Checked, "OpenFailed"}}, {}}},
         std::nullopt, Allowed, Allowed},
        {"parked, no order", {{"SI-1", "Paused", namesXasA, {}, {{Checked, "A"}}}}, std::nullopt, Allowed, Allowed},
        {"another instance runs", {{"SI-1", "Paused", namesXasA, {}, {}}}, "SI-2", Allowed, Allowed},
        {"parked with a close that failed", {{"SI-1", "Paused", namesXasA, {{Checked, "CloseFailed"}}, {}}},
         std::nullopt, LiveRemove, LiveDisconnect},
        {"parked with an unknown order, only a leg row",
         {{"SI-1", "Paused", namesOthers, {{"acc-y", "Unknown"}}, {{Checked, "C"}}}}, std::nullopt, LiveRemove,
         LiveDisconnect},
        {"running, only a leg row", {{"SI-1", "WaitingEntry", namesOthers, {}, {{Checked, "A"}}}}, "SI-1", LiveRemove,
         LiveDisconnect},
        {"ended, open order left", {{"SI-1", "Cancelled", namesXasA, {{Checked, "Opened"}, {Checked, "Pending"}}, {{Checked, "A"}}}},
         std::nullopt, OpenOrdersRemove, Allowed},
        // A failed close or an unread state may still be a position at the broker.
        {"ended, only failed and unknown orders", {{"SI-1", "Cancelled", namesXasA, {{Checked, "CloseFailed"}, {Checked, "Unknown"}}, {}}},
         std::nullopt, OpenOrdersRemove, Allowed},
        {"ended, every order settled", {{"SI-1", "Cancelled", namesXasA, {{Checked, "Closed"}, {Checked, "OpenFailed"}}, {}}},
         std::nullopt, Allowed, Allowed},
    };
    for (const auto& c : cases) {
        GuardRig rig(c.Instances, c.Running);
        EXPECT_EQ(rig.Guard->EvaluateRemove(AccountId(Checked)), c.Remove) << c.Name;
        EXPECT_EQ(rig.Guard->EvaluateDisconnect(AccountId(Checked)), c.Disconnect) << c.Name;
    }
}

// The first block checks the count in the log message, the second how often the orders of one
// instance are read and that the host is asked anew.
TEST(AccountGuardTests, RefusalsAreLoggedAndTwoLegRowsOfOneInstanceAreReadOnce) {
    {
        GuardRig rig({{"SI-1", "Cancelled", ConfigNaming(Checked, "acc-y", false, "acc-z"),
                       {{Checked, "Opened"}, {Checked, "Submitted"}}, {}}},
                     std::nullopt);
        // The decision itself is covered by the table above, so the result is dropped. Opened and
        // Submitted both count as open, hence the 2 in the message.
        rig.Guard->EvaluateRemove(AccountId(Checked));
        EXPECT_TRUE(rig.Log->HasEvent(2, "Account guard blocked remove of acc-x: 2 open order(s) still in the ledger."));
    }
    {
        GuardRig rig({{"SI-1", "Paused", ConfigNaming("acc-y", "acc-z", false, "acc-z"), {{"acc-y", "Closed"}},
                       {{Checked, "A"}, {Checked, "C"}}}},
                     std::nullopt);
        EXPECT_EQ(rig.Guard->EvaluateDisconnect(AccountId(Checked)), Allowed);
        // Two leg rows, A and C, lead to SI-1. The 2 stands for one read in each of two passes;
        // reading once per leg row would give a higher number.
        EXPECT_EQ(rig.Orders->Reads["SI-1"], 2) << "once per pass";
        // Only the host changes; the sole order stays Closed. The same guard now refuses, so it
        // may not hold on to an earlier answer about what is running.
        rig.Host->Running = "SI-1";
        EXPECT_EQ(rig.Guard->EvaluateDisconnect(AccountId(Checked)), LiveDisconnect);
        EXPECT_TRUE(rig.Log->HasEvent(1, "Account guard blocked disconnect of acc-x: a live instance is still bound."));
    }
}

// Orders or a snapshot that cannot be read lead to a refusal with a log event, not to an exception
// for the caller. Cancellation is the exception to this: it must reach the caller.
TEST(AccountGuardTests, WhatCannotBeReadCountsAsBound) {
    const auto namesOthers = ConfigNaming("acc-y", "acc-z", false, "acc-z");
    {
        // Orders unreadable: decided by the configuration in the first pass, bound in the second.
        GuardRig rig({{"SI-1", "Paused", ConfigNaming(Checked, "acc-y", false, "acc-z"), {}, {}}}, std::nullopt);
        rig.Orders->Unreadable = "SI-1";
        EXPECT_EQ(rig.Guard->EvaluateRemove(AccountId(Checked)), LiveRemove);
        const auto logged = rig.Log->Single(4);
        ASSERT_TRUE(logged.has_value());
        EXPECT_EQ(logged->Message, "Account guard: live instance SI-1 orders list unreadable while checking account "
                                   "acc-x; treating as bound (block) — fail-safe.");
        EXPECT_NE(logged->Exception, nullptr);
    }
    {
        // Here the snapshot does not name acc-x and only a leg row ties it to SI-1, so the first
        // pass has to read the orders as well. That gives two failed reads and two events, against
        // one in the block above.
        GuardRig rig({{"SI-1", "Paused", namesOthers, {}, {{Checked, "B"}}}}, std::nullopt);
        rig.Orders->Unreadable = "SI-1";
        EXPECT_EQ(rig.Guard->EvaluateDisconnect(AccountId(Checked)), LiveDisconnect);
        EXPECT_EQ(rig.Log->ByEventId(4).size(), 2u) << "once in each pass";
    }
    // The first text fails to parse, so its event carries an exception. The second is valid JSON
    // that holds no configuration, so there is an event but no exception to attach.
    for (const auto& [snapshot, withError] : {std::pair<std::string, bool>{"{not json", true}, {"null", false}}) {
        GuardRig rig({{"SI-1", "WaitingEntry", snapshot, {}, {}}}, "SI-1");
        // No order and no leg row ties acc-z to SI-1, so the refusal rests on the unreadable
        // snapshot of the running instance alone.
        EXPECT_EQ(rig.Guard->EvaluateRemove(AccountId("acc-z")), LiveRemove) << snapshot;
        const auto logged = rig.Log->Single(3);
        ASSERT_TRUE(logged.has_value()) << snapshot;
        EXPECT_EQ(logged->Level, Norv::Base::LogLevel::Warning);
        EXPECT_EQ(logged->Exception != nullptr, withError) << snapshot;
    }
    {
        GuardRig rig({}, std::nullopt);
        std::stop_source stop;
        // Requested before the call, so the guard meets a token that is already cancelled. With an
        // empty ledger the answer would otherwise be Allowed, and the test would not see a throw.
        stop.request_stop();
        EXPECT_THROW(rig.Guard->EvaluateRemove(AccountId(Checked), stop.get_token()),
                     Norv::Base::OperationCanceledException);
    }
}

TEST(AccountGuardTests, ExposureIsEveryStatusButClosedAndOpenFailedInTheirOwnCase) {
    // Fills in nothing but the status of each record, so the result cannot depend on account, role
    // or volume.
    const auto exposed = [](std::vector<std::string> statuses) {
        std::vector<Repos::OrderRecord> orders;
        for (auto& status : statuses) {
            orders.emplace_back();
            orders.back().Status = std::move(status);
        }
        return Svc::AccountGuard::HasPotentialBrokerExposure(orders);
    };
    EXPECT_FALSE(exposed({}));
    EXPECT_FALSE(exposed({"Closed", "OpenFailed"}));
    // The lower-case spelling is not taken for Closed. Status comparison respects case, and text
    // that is not recognized counts as exposure.
    EXPECT_TRUE(exposed({"Closed", "closed"}));
    EXPECT_TRUE(exposed({"CloseFailed"}));
    EXPECT_TRUE(exposed({"Unknown"}));
    EXPECT_TRUE(exposed({"PartiallyFilled"}));
}

} // namespace
