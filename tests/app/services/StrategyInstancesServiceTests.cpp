// The strategy-instance service over the real ledger (in-memory state database), the real
// local trading session and strategy host over FakePlatforms, the manual clock and a UI queue
// run by hand.

#include "SessionTestSupport.h"

#include "Norv/Testing/Deadline.h"
#include "Norv/Testing/ManualUiQueue.h"
#include "Norv/Base/Configuration.h"
#include "Norv/Base/ServiceCollection.h"
#include "Norv/Vorerev/App/LanguageTable.h"
#include "Norv/Vorerev/App/ScreenBeat.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstanceStateMapper.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstancesService.h"
#include "Norv/Vorerev/App/Services/Session/SessionServicesModule.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfigJson.h"
#include "Norv/Vorerev/Engine/Host/EngineModule.h"
#include "Norv/Vorerev/Engine/Runtime/StrategyLedgerWriter.h"
#include "Norv/Vorerev/State/Repositories/ExecutionSetsRepository.h"
#include "Norv/Vorerev/State/Repositories/StrategyEventsRepository.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4Module.h"
#include "Norv/Vorerev/State/StateServiceCollectionExtensions.h"

#include <QSet>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace Norv::SessionTesting;
using Engine::StrategyInstanceStatus;
using Engine::StrategyLifecycleEvent;
using Norv::Base::Decimal;
using Norv::Vorerev::App::Figure;
using Norv::Testing::CapturingLogger;
using Norv::Testing::ManualUiQueue;
using Svc::StrategyInstanceItem;
using Svc::StrategyInstancesService;
using Svc::StrategyInstanceState;
using Svc::StrategyInstanceStateMapper;

Decimal D(const char* text) { return Decimal::Parse(text); }

// The longest a settled basis waits: the settle time, then up to the next step of the beat.
const TimeSpan BasisShown = StrategyInstancesService::BasisSettle + Norv::Vorerev::App::ScreenBeatStep;

std::string Stamp(const Instant& instant) { return instant.ToString("yyyy-MM-ddTHH:mm:ss.fffffffzzz"); }

// A gate a test opens by hand; blocks whoever passes while it is closed.
class Gate {
public:
    void Close() {
        std::lock_guard lock(m_mutex);
        m_open = false;
    }
    void Open() {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    void Pass() {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_open; });
        --m_waiting;
    }
    int Waiting() {
        std::lock_guard lock(m_mutex);
        return m_waiting;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = true;
    int m_waiting = 0;
};

class ArmableInstances final : public Repos::IStrategyInstancesRepository {
public:
    explicit ArmableInstances(std::shared_ptr<Repos::IStrategyInstancesRepository> inner) : m_inner(std::move(inner)) {}
    std::atomic<bool> FailList{false};
    std::atomic<bool> FailGetById{false};
    std::atomic<int> GetByIdCalls{0};
    Gate HoldReadRecord;  // holds a read record before it is handed back
    std::atomic<bool> HoldNextRead{false};
    Gate NextRead;  // holds only the next read, once HoldNextRead is set

    void Insert(const Repos::StrategyInstanceRecord& r, std::stop_token t) override { m_inner->Insert(r, t); }
    void UpdateStatus(std::string_view id, std::string_view status, Instant at, std::optional<Instant> started,
                      std::optional<Instant> ended, std::optional<std::string> reason, std::stop_token t) override {
        m_inner->UpdateStatus(id, status, at, started, ended, std::move(reason), t);
    }
    void UpdateLayeredState(std::string_view id, std::string_view status, Instant at, std::optional<Instant> started,
                            std::optional<Instant> ended, std::optional<std::string> reason, std::stop_token t) override {
        m_inner->UpdateLayeredState(id, status, at, started, ended, std::move(reason), t);
    }
    std::optional<Repos::StrategyInstanceRecord> GetById(std::string_view id, std::stop_token t) override {
        ++GetByIdCalls;
        if (FailGetById) throw Norv::Base::IOException("database is locked");
        auto record = m_inner->GetById(id, t);
        if (HoldNextRead.exchange(false)) NextRead.Pass();
        HoldReadRecord.Pass();
        return record;
    }
    std::vector<Repos::StrategyInstanceRecord> ListActive(std::stop_token t) override {
        if (FailList) throw Norv::Base::IOException("database is locked");
        return m_inner->ListActive(t);
    }
    std::optional<std::string> GetMaxIdMatching(std::string_view prefix, std::stop_token t) override {
        return m_inner->GetMaxIdMatching(prefix, t);
    }
    std::vector<Repos::StrategyInstanceRecord> ListRecent(int limit, std::stop_token t) override {
        return m_inner->ListRecent(limit, t);
    }

private:
    std::shared_ptr<Repos::IStrategyInstancesRepository> m_inner;
};

class ArmableSets final : public Repos::IExecutionSetsRepository {
public:
    explicit ArmableSets(std::shared_ptr<Repos::IExecutionSetsRepository> inner) : m_inner(std::move(inner)) {}
    std::atomic<int> ListCalls{0};
    std::atomic<bool> Fail{false};
    Gate Hold;

    void Insert(const Repos::ExecutionSetRecord& r, std::stop_token t) override { m_inner->Insert(r, t); }
    void Update(const Repos::ExecutionSetRecord& r, std::stop_token t) override { m_inner->Update(r, t); }
    std::optional<Repos::ExecutionSetRecord> GetById(std::string_view id, std::stop_token t) override {
        return m_inner->GetById(id, t);
    }
    std::vector<Repos::ExecutionSetRecord> ListByInstance(std::string_view id, std::stop_token t) override {
        ++ListCalls;
        Hold.Pass();
        if (Fail) throw Norv::Base::IOException("disk I/O error");
        return m_inner->ListByInstance(id, t);
    }
    std::optional<Repos::ExecutionSetRecord> GetActiveByInstance(std::string_view id, std::stop_token t) override {
        return m_inner->GetActiveByInstance(id, t);
    }

private:
    std::shared_ptr<Repos::IExecutionSetsRepository> m_inner;
};

class ArmableOrders final : public Repos::IOrdersRepository {
public:
    explicit ArmableOrders(std::shared_ptr<Repos::IOrdersRepository> inner) : m_inner(std::move(inner)) {}
    std::atomic<bool> Fail{false};

    void Upsert(const Repos::OrderRecord& r, std::stop_token t) override { m_inner->Upsert(r, t); }
    std::optional<Repos::OrderRecord> GetById(std::string_view id, std::stop_token t) override {
        return m_inner->GetById(id, t);
    }
    std::vector<Repos::OrderRecord> ListByExecutionSet(std::string_view id, std::stop_token t) override {
        if (Fail) throw Norv::Base::IOException("disk I/O error");
        return m_inner->ListByExecutionSet(id, t);
    }
    std::vector<Repos::OrderRecord> ListByInstance(std::string_view id, std::stop_token t) override {
        ++ListByInstanceCalls;
        if (Fail) throw Norv::Base::IOException("disk I/O error");
        return m_inner->ListByInstance(id, t);
    }
    std::atomic<int> ListByInstanceCalls{0};
    std::vector<Repos::OrderRecord> ListOpenByAccount(const AccountId& id, std::stop_token t) override {
        return m_inner->ListOpenByAccount(id, t);
    }

private:
    std::shared_ptr<Repos::IOrdersRepository> m_inner;
};

class StrategyInstancesServiceTests : public ::testing::Test {
protected:
    StrategyInstancesServiceTests() {
        m_rig.Session->Initialize();
        A = m_rig.AddConnected("Srv", "1");
        B = m_rig.AddConnected("Srv", "2");
        Instances = std::make_shared<ArmableInstances>(m_rig.Instances);
        Sets = std::make_shared<ArmableSets>(std::make_shared<Repos::ExecutionSetsRepository>(m_rig.Db));
        Orders = std::make_shared<ArmableOrders>(m_rig.Orders);
        m_rig.Translator->Set("ResumeNeedsAttentionTitle", "Needs attention");
        m_rig.Translator->Set("RuntimeManualInterventionBody", "A leg could not be closed.");
        Service = std::make_unique<StrategyInstancesService>(m_rig.Session, Instances, Sets, Orders, m_rig.Clock, Log,
                                                             m_rig.Modal, m_rig.Translator, Ui);
    }
    ~StrategyInstancesServiceTests() override {
        Service->Dispose();
        Ui->Drain();
        Service.reset();
        m_rig.Session->Dispose();
    }

    void Exec(const std::string& sql) {
        m_rig.Db->Execute([&](Norv::Sqlite::Connection& connection, std::stop_token) { connection.Execute(sql); });
    }

    Engine::HedgingConfig Config() const {
        auto config = Engine::Testing::SampleConfig();
        config.Accounts->A->AccountInstanceId = A->AccountId().ToString();
        config.Accounts->B->AccountInstanceId = B->AccountId().ToString();
        config.Instrument->PointSize = D("0.00001");
        return config;
    }

    // A stored instance as an earlier run left it.
    void SeedInstance(const std::string& id, const std::string& status, Instant createdAt,
                      std::optional<int> contractVersion = 3, std::optional<std::string> snapshot = std::nullopt,
                      std::optional<std::string> displayName = "Gold hedge") {
        Repos::StrategyInstanceRecord row;
        row.Id = id;
        row.TemplateId = std::string(Svc::GlobalSession::DefaultTemplateId);
        row.TypeCode = "multi_account_hedge_arbitrage";
        row.DisplayName = std::move(displayName);
        row.ConfigSnapshotJson = snapshot ? *snapshot : Engine::HedgingConfigJson::Serialize(Config());
        row.Status = status;
        row.StartedAt = createdAt;
        row.CreatedAt = createdAt;
        row.UpdatedAt = createdAt;
        row.StrategyContractVersion = contractVersion;
        if (status == "Cancelled" || status == "Finished") {
            row.EndedAt = createdAt + TimeSpan::FromMinutes(5);
            row.EndReason = "user_end_close_all";
        }
        m_rig.Instances->Insert(row);
    }
    static std::string SetSql(const std::string& instanceId, const std::string& setId, int sequence,
                              const std::string& status) {
        return "INSERT INTO execution_sets (id, strategy_instance_id, sequence_no, status, created_at, updated_at) VALUES ('" +
               setId + "','" + instanceId + "'," + std::to_string(sequence) + ",'" + status + "','" + Stamp(T0) + "','" +
               Stamp(T0) + "');";
    }
    std::string OrderSql(const std::string& instanceId, const std::string& setId, const std::string& orderId,
                         const std::string& status, const std::string& profit = "NULL",
                         const std::string& commission = "NULL", const std::string& swap = "NULL") const {
        return "INSERT INTO orders (id, execution_set_id, strategy_instance_id, account_id, role, symbol, side, "
               "requested_volume, status, created_at, updated_at, profit, commission, swap) VALUES ('" + orderId + "','" +
               setId + "','" + instanceId + "','" + A->AccountId().ToString() + "','A','XAUUSD','Buy','0.10','" + status +
               "','" + Stamp(T0) + "','" + Stamp(T0) + "'," + profit + "," + commission + "," + swap + ");";
    }
    void SeedSet(const std::string& instanceId, const std::string& setId, int sequence, const std::string& status) {
        Exec(SetSql(instanceId, setId, sequence, status));
    }
    void SeedOrder(const std::string& instanceId, const std::string& setId, const std::string& orderId,
                   const std::string& status, const std::string& profit = "NULL", const std::string& commission = "NULL",
                   const std::string& swap = "NULL") {
        Exec(OrderSql(instanceId, setId, orderId, status, profit, commission, swap));
    }
    // A leg on the given account with its broker ticket.
    void SeedLeg(const std::string& instanceId, const std::string& setId, const std::string& orderId,
                 const FakePlatform& account, const std::string& ticket, const std::string& status) {
        Exec("INSERT INTO orders (id, execution_set_id, strategy_instance_id, account_id, role, symbol, side, "
             "requested_volume, status, created_at, updated_at, platform_order_id) VALUES ('" + orderId + "','" + setId +
             "','" + instanceId + "','" + account.AccountId().ToString() + "','A','XAUUSD','Buy','0.10','" + status +
             "','" + Stamp(T0) + "','" + Stamp(T0) + "','" + ticket + "');");
    }
    static Abs::PlatformOrderSnapshot OpenAtBroker(const std::string& ticket, const char* profit) {
        Abs::PlatformOrderSnapshot snapshot;
        snapshot.OrderId = Norv::Vorerev::Core::OrderId(ticket);
        snapshot.Symbol = Norv::Vorerev::Core::Symbol("XAUUSD");
        snapshot.Volume = D("0.10");
        snapshot.Profit = D(profit);
        return snapshot;
    }
    // Each end writes a stored reason of its own, so a test sees which read a row shows.
    static std::string EndReasonOf(const std::string& status) {
        if (status == "Cancelled") return "user_end_close_all";
        if (status == "Finished") return "user_end_informed_override";
        return "EventLoopFailed";
    }
    static QString EndLabelOf(const std::string& status) {
        if (status == "Cancelled") return QStringLiteral("Ended by user");
        if (status == "Finished") return QStringLiteral("Ended by user · legs left open at the broker");
        return QStringLiteral("Failed");
    }
    void SetUpdatedAt(const std::string& id, Instant at, const std::string& status) {
        Exec("UPDATE strategy_instances SET updated_at = '" + Stamp(at) + "', status = '" + status +
             "', lifecycle = 'Ended', run_phase = NULL, end_reason = '" + EndReasonOf(status) + "' WHERE id = '" +
             id + "';");
    }

    std::vector<std::string> RowIds() {
        std::vector<std::string> ids;
        for (QObject* row : Service->Instances()->Rows()) ids.push_back(static_cast<StrategyInstanceItem*>(row)->Id().toStdString());
        return ids;
    }
    StrategyInstanceItem* Row(const std::string& id) {
        for (QObject* row : Service->Instances()->Rows()) {
            auto* item = static_cast<StrategyInstanceItem*>(row);
            if (item->Id().toStdString() == id) return item;
        }
        return nullptr;
    }
    // Runs the UI queue until the condition holds (background work posts from its threads).
    bool Until(const std::function<bool()>& condition) {
        return Eventually([&] {
            Ui->Drain();
            return condition();
        });
    }
    // Lets aggregate ticks fall due, one period at a time, until the condition holds; a tick
    // that falls due while the previous one still runs is skipped, so one period may not do.
    bool TickUntil(const std::function<bool()>& condition) {
        for (int round = 0; round < 500; ++round) {
            m_rig.Clock->Advance(StrategyInstancesService::AggregateInterval);
            if (Eventually([&] {
                    Ui->Drain();
                    return condition();
                }, std::chrono::milliseconds(20))) {
                return true;
            }
        }
        return false;
    }
    void Load() {
        Service->EnsureInitialized();
        Ui->Drain();
    }
    std::size_t Events(int id) { return Log->ByEventId(id).size(); }

    // Starts a real instance on the two accounts; its row comes from the Started event.
    std::string StartRunning() {
        auto request = m_rig.HedgingRequest({A, B});
        request.Config = Config();
        request.ConfigSnapshotJson = Engine::HedgingConfigJson::Serialize(request.Config);
        const auto id = m_rig.Session->StartHedgingStrategy(request);
        EXPECT_TRUE(Until([&] { return Row(id) != nullptr; }));
        return id;
    }

    // The aggregator of the running instance has subscribed both legs' quotes, which its ticks do
    // (the first falls due at once); the engine holds the other subscription of each leg.
    bool BothLegsSubscribed() {
        return TickUntil([&] { return A->ActiveQuoteSubscriptions().size() == 2 && B->ActiveQuoteSubscriptions().size() == 2; });
    }

    SessionRig m_rig;
    std::shared_ptr<FakePlatform> A, B;
    std::shared_ptr<ArmableInstances> Instances;
    std::shared_ptr<ArmableSets> Sets;
    std::shared_ptr<ArmableOrders> Orders;
    std::shared_ptr<CapturingLogger> Log = std::make_shared<CapturingLogger>("Norv.Vorerev.App.Services.StrategyInstancesService");
    std::shared_ptr<ManualUiQueue> Ui = std::make_shared<ManualUiQueue>();
    std::unique_ptr<StrategyInstancesService> Service;
};

TEST_F(StrategyInstancesServiceTests, LoadsActiveThenRecentOnceEachWithTheirLedgerFigures) {
    SeedInstance("SI-1", "Hedging", T0 + TimeSpan::FromMinutes(1));
    SeedInstance("SI-2", "Cancelled", T0 + TimeSpan::FromMinutes(2));
    SeedInstance("SI-3", "Paused", T0 + TimeSpan::FromMinutes(3), 2);
    SeedInstance("SI-4", "Hedging", T0 + TimeSpan::FromMinutes(4), 3, "not json");
    SeedSet("SI-1", "set-1", 1, "Closed");
    SeedSet("SI-1", "set-2", 2, "Closed");
    SeedSet("SI-1", "set-3", 3, "Hedging");
    SeedOrder("SI-1", "set-1", "o1", "Closed", "'10.5'", "'-1.25'", "'0.5'");
    SeedOrder("SI-1", "set-2", "o2", "Closed", "'0'");
    // What a partial close of the open leg already booked.
    SeedOrder("SI-1", "set-3", "o3", "Opened", "'-2'");

    Service->EnsureInitialized();
    EXPECT_TRUE(RowIds().empty()) << "rows are published through the UI queue";
    Service->EnsureInitialized();
    Ui->Drain();

    // Active ones (by creation) first, then the recent one not seen yet; the unreadable snapshot
    // is listed as such.
    EXPECT_EQ(RowIds(), (std::vector<std::string>{"SI-1", "SI-3", "SI-4", "SI-2"}));
    EXPECT_EQ(Events(3), 1u);
    auto* unreadable = Row("SI-4");
    EXPECT_EQ(unreadable->State(), StrategyInstanceState::NeedsAttention);
    EXPECT_EQ(unreadable->SubLabel(), QStringLiteral("Needs attention · configuration unreadable"));
    EXPECT_TRUE(unreadable->IsParked()) << "End is offered";
    EXPECT_FALSE(unreadable->CanResume());
    EXPECT_EQ(unreadable->Config(), nullptr);
    auto* parked = Row("SI-1");
    EXPECT_EQ(parked->State(), StrategyInstanceState::NeedsAttention) << "open legs never read as ended";
    EXPECT_TRUE(parked->IsParked());
    EXPECT_TRUE(parked->NeedsAttention());
    EXPECT_TRUE(parked->CanResume());
    EXPECT_EQ(parked->DetailedStatus(), StrategyInstanceStatus::Hedging);
    EXPECT_EQ(parked->Filled(), 2);
    EXPECT_EQ(parked->RealizedPnl(), Figure::Known(D("7.75")));
    EXPECT_EQ(parked->Label(), QStringLiteral("Gold hedge"));
    EXPECT_EQ(parked->Symbol(), QStringLiteral("XAUUSD"));
    ASSERT_EQ(parked->Accounts().size(), 2u);
    EXPECT_EQ(parked->BrokerLine(), QStringLiteral("Srv ↔ Srv"));
    EXPECT_EQ(parked->Accounts()[1]->AccountIdDisplay(), QStringLiteral("#2"));
    // Still live in the ledger with nothing open: parked, End offered, no Resume of an old contract.
    auto* oldContract = Row("SI-3");
    EXPECT_EQ(oldContract->State(), StrategyInstanceState::NeedsAttention);
    EXPECT_TRUE(oldContract->IsParked());
    EXPECT_TRUE(oldContract->OffersEnd());
    EXPECT_FALSE(oldContract->CanResume());
    EXPECT_FALSE(oldContract->IsEndedNoPosition());
    EXPECT_EQ(oldContract->SubLabel(), QStringLiteral("No position opened"));
    auto* ended = Row("SI-2");
    EXPECT_EQ(ended->SubLabel(), QStringLiteral("Ended by user"));
    EXPECT_EQ(ended->DetailedStatus(), StrategyInstanceStatus::Cancelled);
    EXPECT_EQ(ended->Runtime(), QStringLiteral("5m"));

    // A reset drops everything; the next call loads again.
    Service->Reset();
    Ui->Drain();
    EXPECT_TRUE(RowIds().empty());
    Load();
    EXPECT_EQ(RowIds(), (std::vector<std::string>{"SI-1", "SI-3", "SI-4", "SI-2"}));
}

// Open legs outweigh the stored end: an instance the ledger holds as ended, or whose
// configuration cannot be read, is listed with its open legs and End offered; legs the user
// took over with an informed override leave it ended.
TEST_F(StrategyInstancesServiceTests, AnInstanceWithOpenLegsIsNeverShownEndedWhateverItsRecord) {
    SeedInstance("SI-1", "Cancelled", T0 + TimeSpan::FromMinutes(1));
    SeedSet("SI-1", "set-1", 1, "ManualIntervention");
    SeedOrder("SI-1", "set-1", "o1", "CloseFailed");
    SeedOrder("SI-1", "set-1", "o2", "Closed");
    SeedInstance("SI-2", "Hedging", T0 + TimeSpan::FromMinutes(2), 3, "{broken");
    SeedSet("SI-2", "set-2", 1, "Hedging");
    SeedOrder("SI-2", "set-2", "o3", "Unknown");
    SeedInstance("SI-3", "Cancelled", T0 + TimeSpan::FromMinutes(3));
    SeedSet("SI-3", "set-3", 1, "Closed");
    SeedOrder("SI-3", "set-3", "o4", "Opened");
    Exec("UPDATE strategy_instances SET end_reason = 'user_end_informed_override' WHERE id = 'SI-3';");
    SeedInstance("SI-4", "Cancelled", T0 + TimeSpan::FromMinutes(4), 3, "{broken");
    Load();

    auto* ended = Row("SI-1");
    ASSERT_NE(ended, nullptr);
    EXPECT_EQ(ended->State(), StrategyInstanceState::NeedsAttention);
    EXPECT_EQ(ended->SubLabel(), QStringLiteral("Open positions"));
    EXPECT_TRUE(ended->IsParked());
    EXPECT_FALSE(ended->CanResume());
    EXPECT_FALSE(ended->IsEndedNoPosition());

    auto* unreadable = Row("SI-2");
    ASSERT_NE(unreadable, nullptr);
    EXPECT_EQ(unreadable->State(), StrategyInstanceState::NeedsAttention);
    EXPECT_EQ(unreadable->SubLabel(), QStringLiteral("Needs attention · configuration unreadable"));
    EXPECT_TRUE(unreadable->IsParked());
    ASSERT_EQ(unreadable->Accounts().size(), 1u) << "its legs' account, from the ledger";
    EXPECT_EQ(unreadable->Accounts()[0]->AccountId(), QString::fromStdString(A->AccountId().ToString()));
    EXPECT_EQ(unreadable->Accounts()[0]->Leg(), 1);

    auto* overridden = Row("SI-3");
    ASSERT_NE(overridden, nullptr);
    EXPECT_EQ(overridden->State(), StrategyInstanceState::Ended);

    auto* unreadableFlat = Row("SI-4");
    ASSERT_NE(unreadableFlat, nullptr);
    EXPECT_EQ(unreadableFlat->State(), StrategyInstanceState::Ended);
    EXPECT_EQ(unreadableFlat->SubLabel(), QStringLiteral("Needs attention · configuration unreadable"));

    // A refresh maps them the same way.
    for (const char* id : {"SI-1", "SI-2"}) Service->RefreshFromLedger(id);
    Ui->Drain();
    EXPECT_EQ(ended->State(), StrategyInstanceState::NeedsAttention);
    EXPECT_EQ(unreadable->State(), StrategyInstanceState::NeedsAttention);
    EXPECT_EQ(unreadable->SubLabel(), QStringLiteral("Needs attention · configuration unreadable"));
}

// A set's first rows refused while another process held the ledger: they are kept, so the
// ledger holds the instance waiting and no order. The row is drawn from exposure first: kept
// writes leave it unknown, which counts as open, so a waiting run needs attention, never
// reads as waiting or "No position opened" while its first leg may be open at the broker.
TEST_F(StrategyInstancesServiceTests, AnInstanceWhoseFirstOrderRowIsKeptIsDrawnFromItsExposure) {
    struct Case {
        const char* name;
        bool kept;
        StrategyInstanceState afterWaiting;
        bool exposure;
    };
    for (const Case& scene : {Case{"first order row kept", true, StrategyInstanceState::NeedsAttention, true},
                              Case{"nothing kept", false, StrategyInstanceState::Waiting, false}}) {
        SCOPED_TRACE(scene.name);
        const std::string id = std::string("SI-") + (scene.kept ? "kept" : "flat");
        SeedInstance(id, "WaitingEntry", T0);
        const auto keeper = std::make_shared<Engine::LedgerWriteKeeper>();
        if (scene.kept) {
            Engine::StrategyLedgerWriter writer(id, D("0.00001"), m_rig.Instances,
                                                std::make_shared<Repos::StrategyEventsRepository>(m_rig.Db),
                                                std::make_shared<Repos::ExecutionSetsRepository>(m_rig.Db), m_rig.Orders,
                                                m_rig.Clock, keeper);
            writer.SetKeepRefused([](std::exception_ptr) { return true; });
            Engine::HedgingLeg leg;
            leg.Role = Engine::OrderRole::A;
            leg.AccountId = A->AccountId().ToString();
            leg.Symbol = "XAUUSD";
            leg.Side = Abs::OrderSide::Buy;
            leg.RequestedVolume = D("0.10");
            leg.Status = Engine::OrderStatus::Pending;
            leg.CreatedAt = T0;
            // Its set's row is not stored either, so the store refuses the order row.
            writer.PersistOrder(id + "-set-1", leg, {});
            ASSERT_TRUE(keeper->Holds(id));
        }
        Service->Dispose();
        Ui->Drain();
        Service = std::make_unique<StrategyInstancesService>(m_rig.Session, Instances, Sets, Orders, m_rig.Clock, Log,
                                                             m_rig.Modal, m_rig.Translator, Ui, nullptr, keeper);
        Load();
        auto* row = Row(id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->HoldsOpenLegs(), scene.exposure);
        EXPECT_EQ(Service->HasOpenLedgerExposure(id), scene.exposure);
        if (scene.exposure) {
            EXPECT_NE(row->SubLabel(), StrategyInstanceStateMapper::NoPositionLabel);
        }

        // The engine, held by the refusal, says it waits for an entry.
        m_rig.Events->Publish(StrategyLifecycleEvent::StatusChanged{id, T0 + TimeSpan::FromSeconds(5),
                                                                    StrategyInstanceStatus::Opening,
                                                                    StrategyInstanceStatus::WaitingEntry});
        Ui->Drain();
        EXPECT_EQ(row->State(), scene.afterWaiting);
    }
}

TEST_F(StrategyInstancesServiceTests, AFailedFirstLoadIsTriedAgainByTheNextCall) {
    SeedInstance("SI-1", "Hedging", T0);
    Instances->FailList = true;
    EXPECT_THROW(Service->EnsureInitialized(), Norv::Base::IOException);
    Ui->Drain();
    EXPECT_TRUE(RowIds().empty());
    Instances->FailList = false;
    Load();
    EXPECT_EQ(RowIds(), (std::vector<std::string>{"SI-1"}));
}

TEST_F(StrategyInstancesServiceTests, UnreadableExposureNeverShowsAParkedInstanceAsFlat) {
    SeedInstance("SI-1", "Hedging", T0);
    SeedSet("SI-1", "set-1", 1, "Hedging");
    SeedOrder("SI-1", "set-1", "o1", "Opened");

    // At load: the open exposure counts as present.
    Orders->Fail = true;
    Load();
    auto* row = Row("SI-1");
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->CanResume());
    EXPECT_FALSE(row->IsEndedNoPosition());
    EXPECT_EQ(Events(6), 1u);

    // A refresh whose read fails leaves the row as it was.
    Service->RefreshFromLedger("SI-1");
    Ui->Drain();
    EXPECT_TRUE(row->CanResume());
    EXPECT_FALSE(row->IsEndedNoPosition());
    EXPECT_EQ(Events(9), 1u);

    // The questions themselves answer false after logging.
    EXPECT_FALSE(Service->HasOpenLedgerExposure("SI-1"));
    EXPECT_FALSE(Service->HasUnclosedManualInterventionLeg("SI-1"));
    Orders->Fail = false;
    EXPECT_TRUE(Service->HasOpenLedgerExposure("SI-1"));
}

TEST_F(StrategyInstancesServiceTests, LedgerQuestionsCountOnlyTheOpenStatusesAndTheExactSetStatus) {
    SeedInstance("SI-1", "Hedging", T0);
    SeedSet("SI-1", "set-1", 1, "Closed");
    SeedOrder("SI-1", "set-1", "o1", "Closed");
    SeedOrder("SI-1", "set-1", "o2", "OpenFailed");
    EXPECT_FALSE(Service->HasOpenLedgerExposure("SI-1"));
    SeedSet("SI-1", "set-2", 2, "Hedging");
    SeedOrder("SI-1", "set-2", "o3", "Closing");
    EXPECT_TRUE(Service->HasOpenLedgerExposure("SI-1"));
    EXPECT_FALSE(Service->HasUnclosedManualInterventionLeg("SI-1"));
    SeedSet("SI-1", "set-3", 3, "ManualIntervention");
    SeedOrder("SI-1", "set-3", "o4", "Closed");
    EXPECT_FALSE(Service->HasUnclosedManualInterventionLeg("SI-1"));
    SeedOrder("SI-1", "set-3", "o5", "Submitted");
    EXPECT_TRUE(Service->HasUnclosedManualInterventionLeg("SI-1"));
}

TEST_F(StrategyInstancesServiceTests, ALedgerResultOlderThanTheLastAppliedIsDropped) {
    SeedInstance("SI-1", "Hedging", T0);
    Load();
    auto* row = Row("SI-1");
    ASSERT_TRUE(row->IsParked()) << "live in the ledger, flat, and driven by no engine";
    QSignalSpy changed(Service.get(), &Svc::IStrategyInstancesService::ItemStateChanged);

    SetUpdatedAt("SI-1", T0 + TimeSpan::FromMinutes(2), "Cancelled");
    Service->RefreshFromLedger("SI-1");
    Ui->Drain();
    EXPECT_EQ(row->SubLabel(), EndLabelOf("Cancelled"));
    EXPECT_EQ(row->State(), StrategyInstanceState::Ended);
    EXPECT_EQ(changed.count(), 1) << "the parked row ends once";

    SetUpdatedAt("SI-1", T0 + TimeSpan::FromMinutes(1), "Finished");
    Service->RefreshFromLedger("SI-1");
    Ui->Drain();
    EXPECT_EQ(row->SubLabel(), EndLabelOf("Cancelled"));

    SetUpdatedAt("SI-1", T0 + TimeSpan::FromMinutes(2), "Failed");
    Service->RefreshFromLedger("SI-1");
    Ui->Drain();
    EXPECT_EQ(row->SubLabel(), EndLabelOf("Failed"));
    EXPECT_EQ(row->DetailedStatus(), StrategyInstanceStatus::Failed);

    // An ended record whose status is no member name reads as Configuring.
    Repos::StrategyInstanceRecord record = *m_rig.Instances->GetById("SI-1");
    const std::vector<std::tuple<std::string, std::optional<std::string>, std::string, StrategyInstanceStatus>> cases{
        {"Ended", std::nullopt, "Bogus", StrategyInstanceStatus::Configuring},
        {"Ended", std::nullopt, "11", StrategyInstanceStatus::Failed},
        {"Ended", std::nullopt, "", StrategyInstanceStatus::Configuring},
        {"Live", "Hedging", "Hedging", StrategyInstanceStatus::Hedging},
        {"Live", "Sideways", "Hedging", StrategyInstanceStatus::Paused},
        {"Live", std::nullopt, "Hedging", StrategyInstanceStatus::Paused},
        {"Draft", std::nullopt, "Configuring", StrategyInstanceStatus::Paused},
    };
    for (const auto& [lifecycle, phase, status, expected] : cases) {
        record.Lifecycle = lifecycle;
        record.RunPhase = phase;
        record.Status = status;
        EXPECT_EQ(StrategyInstancesService::DeriveDetailedStatus(record), expected) << lifecycle << " " << status;
    }
}

TEST_F(StrategyInstancesServiceTests, LifecycleEventsMapTheRowsTheyName) {
    SeedInstance("SI-1", "Hedging", T0);
    SeedSet("SI-1", "set-1", 1, "Hedging");
    SeedOrder("SI-1", "set-1", "o1", "Opened");
    Load();
    SeedSet("SI-1", "set-0", 0, "Closed");
    SeedOrder("SI-1", "set-0", "o0", "Closed", "'-4'");
    auto* row = Row("SI-1");
    const QString runtime = row->Runtime();
    QSignalSpy changed(Service.get(), &Svc::IStrategyInstancesService::ItemStateChanged);

    m_rig.Events->Publish(StrategyLifecycleEvent::StatusChanged{"SI-1", T0 + TimeSpan::FromMinutes(3),
                                                                StrategyInstanceStatus::Hedging,
                                                                StrategyInstanceStatus::Closing});
    m_rig.Events->Publish(StrategyLifecycleEvent::StatusChanged{"SI-9", T0, StrategyInstanceStatus::Hedging,
                                                                StrategyInstanceStatus::Closing});
    EXPECT_EQ(row->State(), StrategyInstanceState::NeedsAttention) << "handled on the UI thread only";
    Ui->Drain();
    EXPECT_EQ(row->State(), StrategyInstanceState::Hedging);
    EXPECT_EQ(row->SubLabel(), QStringLiteral("Closing"));
    EXPECT_FALSE(row->CanResume());
    EXPECT_EQ(row->Runtime(), runtime) << "a live row's run time moves on its beat, not at the event's moment";
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), QStringLiteral("SI-1"));
    // The look at the ledger the change asked for has landed, so it read the leg still open: one
    // that read it closed would map the row from a record this test never ends.
    ASSERT_TRUE(Until([&] { return row->RealizedPnl() == Figure::Known(D("-4")); }));

    // Figures the live row showed.
    row->SetFloatingPnl(D("4"));
    row->SetBasisALong(D("12"));
    row->SetFilled(0);
    row->SetRealizedPnl(Figure::Known(Decimal()));
    // The set closed before the stop: the ledger reads flat, so the stop ends the row.
    Exec("UPDATE orders SET status = 'Closed', profit = '0' WHERE id = 'o1';");
    m_rig.Events->Publish(StrategyLifecycleEvent::Stopped{"SI-1", T0 + TimeSpan::FromHours(3) + TimeSpan::FromMinutes(5),
                                                          Engine::StopReason::CloseFailureStop});
    Ui->Drain();
    // Until the ledger answers, the legs it last held open keep the row from reading ended.
    EXPECT_TRUE(Until([&] { return row->State() == StrategyInstanceState::Ended; }));
    EXPECT_EQ(row->SubLabel(), QStringLiteral("Too many close failures"));
    EXPECT_EQ(row->Runtime(), QStringLiteral("3h 05m"));
    EXPECT_EQ(row->FloatingPnl(), Decimal());
    EXPECT_EQ(row->BasisALong(), Decimal());
    EXPECT_EQ(changed.count(), 3) << "needing attention until the ledger read flat, then ended";
    // The ended row then takes its final figures from the ledger.
    EXPECT_TRUE(Until([&] { return row->Filled() == 1 && row->RealizedPnl() == Figure::Known(D("-4")); }));

    // A second stop of an ended row (the host releasing it when the next instance starts)
    // keeps both its label and its end.
    m_rig.Events->Publish(StrategyLifecycleEvent::Stopped{"SI-1", T0 + TimeSpan::FromHours(4), Engine::StopReason::UserStop});
    Ui->Drain();
    EXPECT_EQ(row->SubLabel(), QStringLiteral("Too many close failures"));
    EXPECT_EQ(row->EndedAtUtc(), T0 + TimeSpan::FromHours(3) + TimeSpan::FromMinutes(5));
    EXPECT_EQ(row->Runtime(), QStringLiteral("3h 05m"));
    EXPECT_EQ(changed.count(), 3);

    // Paused re-projects the row from the ledger after the mapping.
    const int reads = Instances->GetByIdCalls;
    m_rig.Events->Publish(StrategyLifecycleEvent::StatusChanged{"SI-1", T0, StrategyInstanceStatus::Hedging,
                                                                StrategyInstanceStatus::Paused});
    // (The ended row's terminal refreshes read the record too, so at least one more read.)
    EXPECT_TRUE(Until([&] { return row->CanResume() && Instances->GetByIdCalls > reads; }));
}

// A ledger read taken before the instance stopped and handed back after the stop was handled
// must not show the row as running again: the refresh reads once more and shows the ledger's end.
TEST_F(StrategyInstancesServiceTests, ALedgerReadOverTakenByAStopIsReadAgain) {
    SeedInstance("SI-1", "Hedging", T0);
    Load();
    auto* row = Row("SI-1");
    Instances->HoldReadRecord.Close();
    m_rig.Events->Publish(StrategyLifecycleEvent::StatusChanged{"SI-1", T0 + TimeSpan::FromMinutes(1),
                                                                StrategyInstanceStatus::Hedging,
                                                                StrategyInstanceStatus::Paused});
    Ui->Drain();
    ASSERT_TRUE(Eventually([&] { return Instances->HoldReadRecord.Waiting() == 1; })) << "no ledger read of the pause";

    // The engine writes the end, then says so.
    SetUpdatedAt("SI-1", T0 + TimeSpan::FromMinutes(2), "Finished");
    m_rig.Events->Publish(StrategyLifecycleEvent::Stopped{"SI-1", T0 + TimeSpan::FromMinutes(2), Engine::StopReason::UserStop});
    Ui->Drain();
    EXPECT_EQ(row->State(), StrategyInstanceState::Ended);
    Instances->HoldReadRecord.Open();
    EXPECT_TRUE(Until([&] { return row->SubLabel() == EndLabelOf("Finished"); }))
        << "the ledger's end was not read again: " << row->SubLabel().toStdString();
    EXPECT_EQ(row->State(), StrategyInstanceState::Ended);
    EXPECT_FALSE(row->IsPaused());
}

TEST_F(StrategyInstancesServiceTests, StartedAddsTheActiveInstanceAtTheTopOnceAndOnlyThat) {
    SeedInstance("SI-old", "Cancelled", T0);
    Load();
    m_rig.Events->Publish(StrategyLifecycleEvent::Started{"SI-stranger", T0, "multi_account_hedge_arbitrage"});
    Ui->Drain();
    EXPECT_EQ(RowIds(), (std::vector<std::string>{"SI-old"}));
    EXPECT_EQ(Events(1), 1u);

    QSignalSpy changed(Service.get(), &Svc::IStrategyInstancesService::ItemStateChanged);
    const auto id = StartRunning();
    EXPECT_EQ(RowIds(), (std::vector<std::string>{id, "SI-old"}));
    auto* row = Row(id);
    EXPECT_NE(row->State(), StrategyInstanceState::Ended);
    EXPECT_EQ(row->Label(), QStringLiteral("XAUUSD"));
    EXPECT_EQ(row->Name(), QStringLiteral("multi_account_hedge_arbitrage"));
    EXPECT_EQ(changed.count(), 0);

    m_rig.Events->Publish(StrategyLifecycleEvent::Started{id, T0, "multi_account_hedge_arbitrage"});
    Ui->Drain();
    EXPECT_EQ(RowIds().size(), 2u);
}

TEST_F(StrategyInstancesServiceTests, AggregatorTicksAtOnceThenEveryFiveSecondsAndSkipsABusyTick) {
    Load();
    // Every tick waits on the ledger until the test lets it through.
    Sets->Hold.Close();
    const auto id = StartRunning();
    auto* row = Row(id);
    // Each status change of the start asks for a tick of its own; all are in before ticks are counted.
    ASSERT_TRUE(Until([&] { return row->DetailedStatus() == StrategyInstanceStatus::WaitingEntry; }));
    SeedSet(id, "set-1", 1, "Closed");
    SeedOrder(id, "set-1", "o1", "Closed", "'3.5'", "'-0.5'");

    // The first tick needs no time to pass; ticks that fall due while it runs are dropped.
    m_rig.Clock->Advance(TimeSpan());
    ASSERT_TRUE(Eventually([&] { return Sets->Hold.Waiting() == 1; }));
    m_rig.Clock->Advance(TimeSpan::FromSeconds(5));
    m_rig.Clock->Advance(TimeSpan::FromSeconds(5));
    const int calls = Sets->ListCalls;
    Sets->Hold.Open();
    EXPECT_TRUE(Until([&] { return row->Filled() == 1 && row->RealizedPnl() == Figure::Known(D("3")); }));
    EXPECT_EQ(Sets->ListCalls, calls);
    EXPECT_EQ(Sets->Hold.Waiting(), 0);

    EXPECT_TRUE(TickUntil([&] { return Sets->ListCalls > calls; }));

    // A failed order read keeps the realised figure while the rest moves on. A tick already past
    // the switch may still read the orders: two more ticks start first, so it has ended (ticks
    // never overlap) before the new set is written.
    Orders->Fail = true;
    const int armed = Sets->ListCalls;
    EXPECT_TRUE(TickUntil([&] { return Sets->ListCalls > armed + 1; }));
    SeedSet(id, "set-2", 2, "Closed");
    SeedOrder(id, "set-2", "o2", "Closed", "'100'");
    EXPECT_TRUE(TickUntil([&] { return row->Filled() == 2; }));
    EXPECT_EQ(row->RealizedPnl(), Figure::Known(D("3")));
    EXPECT_FALSE(Log->ByEventId(100).empty());
    Orders->Fail = false;
    EXPECT_TRUE(TickUntil([&] { return row->RealizedPnl() == Figure::Known(D("103")); }));
}

// The cards read the row's run time: it follows the clock while the instance runs, with no
// status change or ledger read to move it, and stays at the end once it has ended.
// The wizard stores the type's catalog name, in the language of the start, as the display
// name: a row read back shows its product under the title, as the row of the start did, and
// never that name frozen in one language. A name of the user's own stays.
TEST_F(StrategyInstancesServiceTests, ARowReadBackIsLabelledByItsProductUnlessItHasANameOfItsOwn) {
    m_rig.Translator->SetStrategyTypeName("multi_account_hedge_arbitrage", "Hedging strategy");
    const struct {
        const char* Id;
        std::optional<std::string> Stored;
        const char* Shown;
    } cases[] = {
        {"SI-1", "Hedging strategy", "XAUUSD"},
        {"SI-2", "对冲策略", "XAUUSD"},
        {"SI-3", "Gold hedge", "Gold hedge"},
        {"SI-4", std::nullopt, "XAUUSD"},
        {"SI-5", "  ", "XAUUSD"},
    };
    for (const auto& c : cases) SeedInstance(c.Id, "Cancelled", T0, 3, std::nullopt, c.Stored);
    Load();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Id);
        ASSERT_NE(Row(c.Id), nullptr);
        EXPECT_EQ(Row(c.Id)->Label(), QString::fromUtf8(c.Shown));
    }
}

TEST_F(StrategyInstancesServiceTests, ARunningRowsRuntimeFollowsTheClockAndStopsAtItsEnd) {
    Load();
    const auto id = StartRunning();
    auto* row = Row(id);
    ASSERT_TRUE(Until([&] { return row->DetailedStatus() == StrategyInstanceStatus::WaitingEntry; }));
    const Instant start = row->StartedAtUtc();
    ASSERT_EQ(m_rig.Clock->GetUtcNow(), start);

    const struct {
        TimeSpan Step;
        const char* Shown;
    } steps[] = {
        {TimeSpan::FromSeconds(1), "1s"},
        {TimeSpan::FromSeconds(11), "12s"},
        {TimeSpan::FromSeconds(47), "59s"},
        {TimeSpan::FromSeconds(1), "1m"},
        {TimeSpan::FromSeconds(36), "1m"},
        {TimeSpan::FromSeconds(24), "2m"},
    };
    for (const auto& step : steps) {
        m_rig.Clock->Advance(step.Step);
        Ui->Drain();
        EXPECT_EQ(row->Runtime(), QString::fromLatin1(step.Shown))
            << "at " << (m_rig.Clock->GetUtcNow() - start).TotalSeconds() << " s";
    }

    // The engine stamps the stop with its own clock.
    m_rig.HostClock->SetUtcNow(m_rig.Clock->GetUtcNow());
    m_rig.Session->StopStrategy(Engine::StopReason::UserStop);
    ASSERT_TRUE(Until([&] { return row->State() == StrategyInstanceState::Ended; }));
    m_rig.Clock->Advance(TimeSpan::FromMinutes(3));
    Ui->Drain();
    EXPECT_EQ(row->Runtime(), QStringLiteral("2m")) << "an ended row's run time runs to its end";
}

TEST_F(StrategyInstancesServiceTests, QuotesOfBothLegsPostTheBasis) {
    Load();
    const auto id = StartRunning();
    auto* row = Row(id);
    ASSERT_TRUE(BothLegsSubscribed());
    A->PublishQuote(Abs::QuoteTick{Norv::Vorerev::Core::Symbol("XAUUSD"), D("1.10000"), D("1.10010"), T0});
    Ui->Drain();
    EXPECT_EQ(row->BasisALong(), Decimal()) << "one leg alone gives no basis";
    B->PublishQuote(Abs::QuoteTick{Norv::Vorerev::Core::Symbol("XAUUSD.m"), D("1.10050"), D("1.10060"), T0});
    Ui->Drain();
    EXPECT_EQ(row->BasisALong(), Decimal()) << "the update waits for the other leg's quote of the same move";
    m_rig.Clock->Advance(BasisShown);
    Ui->Drain();
    EXPECT_EQ(row->BasisALong(), D("40"));
    EXPECT_EQ(row->BasisAShort(), D("-60"));
    EXPECT_EQ(row->BasisText(), QStringLiteral("A↑B↓ 40p"));
}

// Without a GPU each change on screen costs a frame of the whole window. The row's run time and
// its settled basis change only on the steps of the screen's beat, whenever the instance started
// and the quotes came, so they draw in the frames of the status pulse, which steps on that beat;
// the run time still moves every second and the basis follows its quotes within a second.
TEST_F(StrategyInstancesServiceTests, TheRunTimeAndTheBasisChangeOnlyOnTheScreensBeat) {
    const TimeSpan tick = TimeSpan::FromMilliseconds(10);
    m_rig.Clock->Advance(TimeSpan::FromMilliseconds(370));  // the instance starts between two steps
    Load();
    const auto id = StartRunning();
    auto* row = Row(id);
    // Its start told (a change of state shows at once, beat or not).
    ASSERT_TRUE(Until([&] { return row->DetailedStatus() == StrategyInstanceStatus::WaitingEntry; }));
    ASSERT_TRUE(BothLegsSubscribed());
    const std::int64_t step =
        Norv::Vorerev::App::ScreenBeatStep.Ticks() * m_rig.Clock->TimestampFrequency() / TimeSpan::TicksPerSecond;
    ASSERT_NE(m_rig.Clock->GetTimestamp() % step, 0);
    struct Change {
        QString Name;
        std::int64_t At;
    };
    std::vector<Change> changes;
    QObject listening;  // ends the connection with the test, before what it writes to is gone
    QObject::connect(row, &Norv::Vorerev::App::ObservableObject::PropertyChanged, &listening, [&](const QString& name) {
        if (name == QLatin1String("Runtime") || name == QLatin1String("BasisText"))
            changes.push_back({name, m_rig.Clock->GetTimestamp()});
    });

    // Both legs quote at odd moments, B's bid alternating so that each pair moves the basis.
    const std::vector<int> quoteAt{130, 1010, 1720, 2290, 3480};
    std::vector<std::int64_t> quotedAt;
    bool toldLate = false;
    for (int elapsed = 0; elapsed < 4500; elapsed += 10) {
        // The engine's word of its start, stamped by its clock, read only now between two steps.
        if (!toldLate && elapsed >= 2500 && m_rig.Clock->GetTimestamp() % step != 0) {
            m_rig.Events->Publish(StrategyLifecycleEvent::StatusChanged{id, T0, StrategyInstanceStatus::Initializing,
                                                                        StrategyInstanceStatus::WaitingEntry});
            toldLate = true;
        }
        const auto found = std::find(quoteAt.begin(), quoteAt.end(), elapsed);
        if (found != quoteAt.end()) {
            const bool odd = (found - quoteAt.begin()) % 2 == 1;
            const auto now = m_rig.Clock->GetUtcNow();
            A->PublishQuote(Abs::QuoteTick{Norv::Vorerev::Core::Symbol("XAUUSD"), D("1.10000"), D("1.10010"), now});
            B->PublishQuote(
                Abs::QuoteTick{Norv::Vorerev::Core::Symbol("XAUUSD.m"), D(odd ? "1.10060" : "1.10050"), D("1.10070"), now});
            quotedAt.push_back(m_rig.Clock->GetTimestamp());
        }
        m_rig.Clock->Advance(tick);
        Ui->Drain();
    }

    int runtimes = 0;
    std::vector<std::int64_t> basisAt;
    for (const auto& change : changes) {
        EXPECT_EQ(change.At % step, 0) << change.Name.toStdString() << " changed off the beat";
        if (change.Name == QLatin1String("Runtime")) {
            ++runtimes;
        } else if (basisAt.empty() || basisAt.back() != change.At) {
            basisAt.push_back(change.At);  // each leg's figure announces the text once
        }
    }
    EXPECT_GE(runtimes, 4) << "the run time moves every second";
    ASSERT_EQ(basisAt.size(), quotedAt.size()) << "every move of the basis is shown";
    const std::int64_t second = m_rig.Clock->TimestampFrequency();
    for (std::size_t i = 0; i < basisAt.size(); ++i) {
        EXPECT_GT(basisAt[i], quotedAt[i]);
        EXPECT_LE(basisAt[i] - quotedAt[i], second) << "quote " << i;
    }
    EXPECT_EQ(row->BasisALong(), D("40"));
}

// One market move reaches the two legs' feeds a moment apart, and the UI thread may run between
// them: the basis of the first leg's quote alone is never shown, nor is an update posted that
// leaves the figure as it was.
TEST_F(StrategyInstancesServiceTests, TheTwoLegsQuotesOfOneMoveShowOneBasis) {
    Load();
    const auto id = StartRunning();
    auto* row = Row(id);
    ASSERT_TRUE(BothLegsSubscribed());
    const Norv::Vorerev::Core::Symbol symbolA("XAUUSD");
    const Norv::Vorerev::Core::Symbol symbolB("XAUUSD.m");
    A->PublishQuote(Abs::QuoteTick{symbolA, D("1.10000"), D("1.10010"), T0});
    B->PublishQuote(Abs::QuoteTick{symbolB, D("1.10050"), D("1.10060"), T0});
    m_rig.Clock->Advance(BasisShown);
    Ui->Drain();
    ASSERT_EQ(row->BasisALong(), D("40"));
    QStringList changes;
    QObject listening;  // ends the connection with the test, before what it writes to is gone
    QObject::connect(row, &Norv::Vorerev::App::ObservableObject::PropertyChanged, &listening, [&](const QString& name) {
        if (name.startsWith(QLatin1String("Basis"))) changes << name;
    });

    // Both prices move up a point: A's quote alone would make the basis 30.
    A->PublishQuote(Abs::QuoteTick{symbolA, D("1.10010"), D("1.10020"), T0});
    Ui->Drain();
    B->PublishQuote(Abs::QuoteTick{symbolB, D("1.10060"), D("1.10070"), T0});
    Ui->Drain();
    EXPECT_EQ(row->BasisALong(), D("40"));
    m_rig.Clock->Advance(BasisShown);
    Ui->Drain();
    EXPECT_EQ(row->BasisALong(), D("40"));
    EXPECT_EQ(row->BasisAShort(), D("-60"));
    EXPECT_EQ(changes.filter(QStringLiteral("BasisText")), QStringList()) << changes.join(u' ').toStdString();

    // A real change is shown once the span has passed.
    B->PublishQuote(Abs::QuoteTick{symbolB, D("1.10065"), D("1.10075"), T0});
    Ui->Drain();
    m_rig.Clock->Advance(BasisShown);
    Ui->Drain();
    EXPECT_EQ(row->BasisALong(), D("45"));
}

// The basis is as old as the older of the quotes it was worked out from: the row's beat on the
// clock marks it stale once the feeds have been quiet past the stale age, with no new quote,
// and the next quotes of both legs make it fresh again.
TEST_F(StrategyInstancesServiceTests, TheBasisTurnsStaleOnTheRowsBeatWhenTheQuotesStop) {
    Load();
    const auto id = StartRunning();
    auto* row = Row(id);
    ASSERT_TRUE(BothLegsSubscribed());
    const auto quoteBoth = [&] {
        const auto now = m_rig.Clock->GetUtcNow();
        A->PublishQuote(Abs::QuoteTick{Norv::Vorerev::Core::Symbol("XAUUSD"), D("1.10000"), D("1.10010"), now});
        B->PublishQuote(Abs::QuoteTick{Norv::Vorerev::Core::Symbol("XAUUSD.m"), D("1.10050"), D("1.10060"), now});
        m_rig.Clock->Advance(BasisShown);
        Ui->Drain();
        return now;
    };
    const auto quoted = quoteBoth();
    ASSERT_EQ(row->BasisFigure().ReadAt(), quoted);
    m_rig.Clock->Advance(TimeSpan::FromSeconds(45) - BasisShown);
    Ui->Drain();
    EXPECT_FALSE(row->IsBasisStale()) << "exactly the stale age is still fresh";
    m_rig.Clock->Advance(TimeSpan::FromSeconds(1));
    Ui->Drain();
    EXPECT_TRUE(row->IsBasisStale()) << "the next beat marks it, no quote needed";
    EXPECT_EQ(row->BasisText(), QStringLiteral("A↑B↓ 40p")) << "the figure stays, marked";
    quoteBoth();
    EXPECT_FALSE(row->IsBasisStale());
}

// A flood of quotes leaves at most one basis update waiting for the UI thread, and that update
// shows the newest quotes; once it has run, the next quote queues one again. The row is of a
// parked instance with an open leg, so its aggregator is the only one listening to the quotes.
TEST_F(StrategyInstancesServiceTests, AQuoteBurstQueuesOneBasisUpdateAndTheNewestQuotesWin) {
    SeedInstance("SI-1", "Hedging", T0);
    SeedSet("SI-1", "set-1", 1, "Hedging");
    SeedOrder("SI-1", "set-1", "o1", "Opened");
    Load();
    auto* row = Row("SI-1");
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->State(), StrategyInstanceState::Ended);
    ASSERT_TRUE(TickUntil([&] { return A->ActiveQuoteSubscriptions().size() == 1 && B->ActiveQuoteSubscriptions().size() == 1; }));
    const Norv::Vorerev::Core::Symbol symbolA("XAUUSD");
    const Norv::Vorerev::Core::Symbol symbolB("XAUUSD.m");
    const auto quoteB = [&](const char* bid, const char* ask) {
        B->PublishQuote(Abs::QuoteTick{symbolB, D(bid), D(ask), T0});
    };
    A->PublishQuote(Abs::QuoteTick{symbolA, D("1.10000"), D("1.10010"), T0});
    quoteB("1.10012", "1.10022");
    m_rig.Clock->Advance(BasisShown);
    Ui->Drain();
    ASSERT_EQ(row->BasisALong(), D("2"));
    int basisChanges = 0;
    QObject listening;  // ends the connection with the test, before what it writes to is gone
    QObject::connect(row, &Norv::Vorerev::App::ObservableObject::PropertyChanged, &listening, [&](const QString& name) {
        if (name == QLatin1String("BasisALong")) ++basisChanges;
    });

    const auto queuedBefore = Ui->Pending();
    // B's bid alternates, so every quote gives another basis; the last gives 5 and -25.
    for (int i = 0; i < 2000; ++i) {
        A->PublishQuote(Abs::QuoteTick{symbolA, D("1.10000"), D("1.10010"), T0});
        if (i % 2 == 0) {
            quoteB("1.10010", "1.10020");
        } else {
            quoteB("1.10015", "1.10025");
        }
    }
    // One basis update at most; the tick that subscribed may still be posting its figures.
    EXPECT_LE(Ui->Pending(), queuedBefore + 2) << "an update per quote is queued";
    m_rig.Clock->Advance(BasisShown);
    EXPECT_LE(Ui->Pending(), queuedBefore + 3) << "the settled update is one";
    Ui->Drain();
    EXPECT_EQ(row->BasisALong(), D("5"));
    EXPECT_EQ(row->BasisAShort(), D("-25"));
    EXPECT_EQ(basisChanges, 1);

    // The update has run: the next quote is shown again.
    quoteB("1.10013", "1.10023");
    m_rig.Clock->Advance(BasisShown);
    Ui->Drain();
    EXPECT_EQ(row->BasisALong(), D("3"));
    EXPECT_EQ(row->BasisAShort(), D("-23"));
}

TEST_F(StrategyInstancesServiceTests, ALegRefusedWhileDisconnectedIsSubscribedOnceConnected) {
    Load();
    auto request = m_rig.HedgingRequest({A, B});
    request.Config = Config();
    const auto id = m_rig.Session->StartHedgingStrategy(request);
    B->SetState(Abs::PlatformConnectionState::Reconnecting);  // before the row's aggregator starts
    ASSERT_TRUE(Until([&] { return Row(id) != nullptr; }));
    auto* row = Row(id);
    const auto refusedAt = B->QuoteSubscriptionRequests().size();

    // Still disconnected: the ticks do not ask again.
    ASSERT_TRUE(TickUntil([&] { return Sets->ListCalls >= 2; }));
    EXPECT_EQ(B->QuoteSubscriptionRequests().size(), refusedAt);
    B->SetState(Abs::PlatformConnectionState::Connected);
    ASSERT_TRUE(TickUntil([&] { return B->QuoteSubscriptionRequests().size() > refusedAt; }));
    // The request is counted before its observer is in place, so a quote sent once may go
    // unheard: the servers keep quoting, as real ones do.
    EXPECT_TRUE(Until([&] {
        A->PublishQuote(Abs::QuoteTick{Norv::Vorerev::Core::Symbol("XAUUSD"), D("1.10000"), D("1.10010"), T0});
        B->PublishQuote(Abs::QuoteTick{Norv::Vorerev::Core::Symbol("XAUUSD.m"), D("1.10050"), D("1.10060"), T0});
        m_rig.Clock->Advance(BasisShown);
        Ui->Drain();
        return row->BasisALong() == D("40");
    }));
}

// A subscription or an unsubscription is a request to a trade server that may not answer: the
// UI thread (here the test's) starts and ends the aggregator while a tick is held inside the
// subscription of leg B and the unsubscription of leg A is held. Were the UI thread to make
// either call, it would stop at a door; a guard opens the doors after 60 s so that such a fault
// fails the test instead of hanging it.
TEST_F(StrategyInstancesServiceTests, StartingAndEndingTheAggregatorNeverWaitsForAPlatformCall) {
    Load();
    // The engine's own subscriptions are made before the doors are set. The aggregator's must
    // be made after them, and a status event may start a tick as soon as the row is there: the
    // legs read as disconnected (silently, so the engine does not react) until the doors are set.
    auto request = m_rig.HedgingRequest({A, B});
    request.Config = Config();
    request.ConfigSnapshotJson = Engine::HedgingConfigJson::Serialize(request.Config);
    const auto id = m_rig.Session->StartHedgingStrategy(request);
    A->SetState(Abs::PlatformConnectionState::Reconnecting);
    B->SetState(Abs::PlatformConnectionState::Reconnecting);
    ASSERT_TRUE(Until([&] { return Row(id) != nullptr; }));
    auto* row = Row(id);
    const auto unsubscribeA = A->Block(Norv::Testing::FakePlatformOperation::UnsubscribeQuotes);
    const auto subscribeB = B->Block(Norv::Testing::FakePlatformOperation::SubscribeQuotes);
    A->SetState(Abs::PlatformConnectionState::Connected);
    B->SetState(Abs::PlatformConnectionState::Connected);
    std::atomic<bool> rescued{false};
    std::jthread guard([&](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any woken;
        std::unique_lock lock(mutex);
        if (woken.wait_for(lock, stop, std::chrono::seconds(60), [] { return false; }) || stop.stop_requested()) return;
        rescued = true;
        subscribeB->Release();
        unsubscribeA->Release();
    });

    // A tick started by the row's status event may still run when the first one falls due, and
    // that one is then skipped: let ticks fall due until one reaches B's door.
    ASSERT_TRUE(TickUntil([&] { return subscribeB->EnteredCount() >= 1; }));
    EXPECT_EQ(A->ActiveQuoteSubscriptions().size(), 2u);
    m_rig.Session->StopStrategy(Engine::StopReason::UserStop);
    ASSERT_TRUE(Until([&] { return row->State() == StrategyInstanceState::Ended; }));
    unsubscribeA->WaitUntilEntered(1);
    EXPECT_FALSE(rescued) << "the UI thread waited at a door";
    EXPECT_EQ(subscribeB->HeldCount(), 1u);
    EXPECT_EQ(unsubscribeA->HeldCount(), 1u);
    A->PublishQuote(Abs::QuoteTick{Norv::Vorerev::Core::Symbol("XAUUSD"), D("1.10000"), D("1.10010"), T0});
    Ui->Drain();
    EXPECT_EQ(row->BasisALong(), Decimal());

    // The late subscription is ended by the tick that made it; the held unsubscription finishes.
    guard.request_stop();
    guard.join();
    subscribeB->Release();
    unsubscribeA->Release();
    EXPECT_TRUE(Eventually([&] { return A->ActiveQuoteSubscriptions().empty() && B->ActiveQuoteSubscriptions().empty(); }));
}

TEST_F(StrategyInstancesServiceTests, AManualInterventionSetRaisesTheModalOnceAfterTheFigures) {
    Load();
    const auto id = StartRunning();
    auto* row = Row(id);
    // In one commit, as the engine writes them: a tick running meanwhile must not see the set
    // without its order.
    Exec("BEGIN; " + SetSql(id, "set-1", 1, "ManualIntervention") + OrderSql(id, "set-1", "o1", "Opened", "'-5'") +
         " COMMIT;");

    ASSERT_TRUE(TickUntil([&] { return m_rig.Modal->Requests().size() == 1; }));
    const auto request = m_rig.Modal->Requests().front();
    EXPECT_EQ(request.Title, QStringLiteral("Needs attention"));
    EXPECT_EQ(request.Body, QStringLiteral("A leg could not be closed."));
    EXPECT_EQ(request.PrimaryLabel, QStringLiteral("OK"));
    EXPECT_FALSE(request.SecondaryLabel.has_value());
    EXPECT_EQ(Events(10), 1u);
    // A look at the ledger running across the commit may read the sets before it and the leg
    // after it, and land first: the row needs attention before the set's own mark is read.
    EXPECT_TRUE(Until([&] {
        return row->State() == StrategyInstanceState::NeedsAttention && row->IsRuntimeManualIntervention();
    }));
    EXPECT_EQ(row->RealizedPnl(), Figure::Known(D("-5")));

    const int before = Sets->ListCalls;
    ASSERT_TRUE(TickUntil([&] { return Sets->ListCalls > before + 3; }));
    EXPECT_EQ(m_rig.Modal->Requests().size(), 1u);
}

// The modal waits for the user; the legs it tells of are still valued by their brokers meanwhile,
// not left at the figure of the moment it was raised.
TEST_F(StrategyInstancesServiceTests, AnUnansweredNeedsAttentionModalLeavesTheLegsValuedLive) {
    m_rig.Modal->HoldAnswers();
    Load();
    const auto id = StartRunning();
    auto* row = Row(id);
    A->SetOpenOrders({OpenAtBroker("101", "-6.00")});
    Exec("BEGIN; " + SetSql(id, "set-1", 1, "ManualIntervention") + " COMMIT;");
    SeedLeg(id, "set-1", "o1", *A, "101", "CloseFailed");
    ASSERT_TRUE(TickUntil([&] { return m_rig.Modal->Requests().size() == 1; }));
    EXPECT_TRUE(TickUntil([&] { return row->IsPnlKnown() && row->FloatingPnl() == D("-6.00"); }));

    A->SetOpenOrders({OpenAtBroker("101", "5.20")});
    EXPECT_TRUE(TickUntil([&] { return row->IsPnlKnown() && row->FloatingPnl() == D("5.20"); }))
        << "the figure froze while the modal waited";
    EXPECT_EQ(m_rig.Modal->Requests().size(), 1u) << "raised once while it is open";
    m_rig.Modal->AnswerAll();
    const int before = Sets->ListCalls;
    ASSERT_TRUE(TickUntil([&] { return Sets->ListCalls > before + 3; }));
    EXPECT_EQ(m_rig.Modal->Requests().size(), 1u) << "answered, it is not raised again for the same set";
}

TEST_F(StrategyInstancesServiceTests, ConnectionChangesInABurstGiveOneRefreshAfterTheLast) {
    SeedInstance("SI-1", "Hedging", T0);
    Load();
    const int reads = Instances->GetByIdCalls;
    A->PublishState(Abs::PlatformConnectionState::Reconnecting);
    Ui->Drain();
    m_rig.Clock->Advance(TimeSpan::FromMilliseconds(100));
    A->PublishState(Abs::PlatformConnectionState::Connected);
    Ui->Drain();
    m_rig.Clock->Advance(TimeSpan::FromMilliseconds(249));
    Ui->Drain();
    EXPECT_EQ(Instances->GetByIdCalls, reads);
    m_rig.Clock->Advance(TimeSpan::FromMilliseconds(1));
    EXPECT_TRUE(Until([&] { return Instances->GetByIdCalls == reads + 1; }));
    m_rig.Clock->Advance(TimeSpan::FromSeconds(1));
    Ui->Drain();
    EXPECT_EQ(Instances->GetByIdCalls, reads + 1);
}

TEST_F(StrategyInstancesServiceTests, AnEscalationThatCouldNotReadTheRecordIsTriedOnTheNextTick) {
    Load();
    const auto id = StartRunning();
    // Failing before the set is seeded: a tick still running from the start could otherwise
    // read the record and escalate before the failure is switched on.
    Instances->FailGetById = true;
    SeedSet(id, "set-1", 1, "ManualIntervention");
    SeedOrder(id, "set-1", "o1", "Opened");
    EXPECT_TRUE(TickUntil([&] { return Log->ByEventId(11).size() >= 2; }));
    EXPECT_TRUE(m_rig.Modal->Requests().empty());
    Instances->FailGetById = false;
    EXPECT_TRUE(TickUntil([&] { return m_rig.Modal->Requests().size() == 1; }));
}

TEST_F(StrategyInstancesServiceTests, ADetachedInstanceIsParkedByTheLedgerRefresh) {
    Load();
    const auto id = StartRunning();
    SeedSet(id, "set-1", 1, "Hedging");
    SeedOrder(id, "set-1", "o1", "Opened");
    auto* row = Row(id);
    ASSERT_TRUE(BothLegsSubscribed());
    // Waiting for an entry while the ledger holds a leg open: already needing attention.
    ASSERT_TRUE(TickUntil([&] { return row->State() == StrategyInstanceState::NeedsAttention; }));
    EXPECT_FALSE(row->IsParked());
    QSignalSpy changed(Service.get(), &Svc::IStrategyInstancesService::ItemStateChanged);
    m_rig.Session->DetachStrategy();
    EXPECT_TRUE(Until([&] { return row->IsParked(); }));
    EXPECT_EQ(row->State(), StrategyInstanceState::NeedsAttention);
    EXPECT_TRUE(row->CanResume());
    EXPECT_EQ(changed.count(), 0);

    // The leg has no ticket, so no broker can value it: the floating figure is unknown, not 0.
    EXPECT_TRUE(TickUntil([&] { return !row->IsPnlKnown(); }));
    EXPECT_EQ(row->PnlText(), QStringLiteral("—"));
}

// A look at the ledger taken while the engine still drove the instance, handed back after the
// detach was handled, must not show it driven again: it is read once more.
TEST_F(StrategyInstancesServiceTests, ALedgerReadTakenBeforeADetachIsReadAgain) {
    Load();
    const auto id = StartRunning();
    SeedSet(id, "set-1", 1, "Hedging");
    SeedOrder(id, "set-1", "o1", "Opened");
    auto* row = Row(id);
    ASSERT_TRUE(TickUntil([&] { return row->State() == StrategyInstanceState::NeedsAttention; }));
    Instances->NextRead.Close();
    Instances->HoldNextRead = true;
    std::thread early([&] { Service->RefreshFromLedger(id); });
    struct Release {
        ArmableInstances& Repo;
        std::thread& Reader;
        void Now() {
            Repo.NextRead.Open();
            if (Reader.joinable()) Reader.join();
        }
        ~Release() { Now(); }
    } release{*Instances, early};
    ASSERT_TRUE(Eventually([&] { return Instances->NextRead.Waiting() == 1; }));

    m_rig.Session->DetachStrategy();
    ASSERT_TRUE(Until([&] { return row->IsParked(); })) << "the detach's own read";
    release.Now();
    Ui->Drain();
    EXPECT_TRUE(row->IsParked());
    EXPECT_TRUE(row->CanResume());
}

// A paused instance is drawn from its legs before its pause: flat, it waits paused; with a leg
// open in the ledger it needs attention, keeping Resume and Stop (the engine still runs it), both
// from the engine's event before any read and from the ledger's read of the running instance.
TEST_F(StrategyInstancesServiceTests, APausedInstanceWithAnOpenLegNeedsAttention) {
    Load();
    const auto id = StartRunning();
    auto* row = Row(id);
    ASSERT_TRUE(Until([&] { return row->DetailedStatus() == StrategyInstanceStatus::WaitingEntry; }));
    const auto host = m_rig.Session->StrategyHost();
    ASSERT_TRUE(host);

    // Flat and paused: waiting, and the ledger's read says the same. The read the pause asks for
    // may begin as soon as the pause is handled, so the count is taken before.
    const int reads = Instances->GetByIdCalls;
    host->Pause();
    ASSERT_TRUE(Until([&] { return row->IsPaused(); }));
    ASSERT_TRUE(Until([&] { return Instances->GetByIdCalls > reads; }));
    Ui->Drain();
    EXPECT_TRUE(Until([&] { return !row->HoldsOpenLegs(); }));
    EXPECT_EQ(row->State(), StrategyInstanceState::Waiting);

    // A leg the ledger holds open (a late order booked while paused): the next look at the
    // ledger moves the row, the engine's status unchanged.
    SeedSet(id, "set-1", 1, "Hedging");
    SeedOrder(id, "set-1", "o1", "Opened");
    EXPECT_TRUE(TickUntil([&] { return row->State() == StrategyInstanceState::NeedsAttention; }));
    EXPECT_EQ(host->CurrentStatus(), StrategyInstanceStatus::Paused);
    EXPECT_TRUE(row->IsPaused());
    EXPECT_TRUE(row->OffersRunResume());
    EXPECT_TRUE(row->OffersStop());
    EXPECT_FALSE(row->IsParked());

    // The engine's own events keep it so before any read: the legs last read open count.
    Instances->HoldReadRecord.Close();
    for (const auto status : {StrategyInstanceStatus::WaitingEntry, StrategyInstanceStatus::Paused}) {
        SCOPED_TRACE(Engine::ToString(status));
        m_rig.Events->Publish(StrategyLifecycleEvent::StatusChanged{id, T0, StrategyInstanceStatus::Hedging, status});
        Ui->Drain();
        EXPECT_EQ(row->State(), StrategyInstanceState::NeedsAttention);
        EXPECT_TRUE(row->OffersStop());
    }
    Instances->HoldReadRecord.Open();

    // Closed in the ledger: it waits paused again.
    Exec("UPDATE orders SET status = 'Closed', profit = '0' WHERE id = 'o1';");
    EXPECT_TRUE(TickUntil([&] { return row->State() == StrategyInstanceState::Waiting; }));
    EXPECT_TRUE(row->IsPaused());
}

// A real instance waiting for its entry, then a restart: the engine no longer drives it and a
// new service reads the same store. The ledger still runs it (WaitingEntry), so the row is never
// "Ended · No position opened": it is parked with End offered, and Resume while both legs are up.
TEST_F(StrategyInstancesServiceTests, AWaitingInstanceReadBackAfterARestartIsParkedNeverEnded) {
    Load();
    const auto id = StartRunning();
    ASSERT_TRUE(Until([&] { return Row(id)->DetailedStatus() == StrategyInstanceStatus::WaitingEntry; }));
    m_rig.Session->DetachStrategy();
    auto* detached = Row(id);
    EXPECT_TRUE(Until([&] { return detached->IsParked(); }));
    EXPECT_NE(detached->State(), StrategyInstanceState::Ended);

    Service->Dispose();
    Ui->Drain();
    Service = std::make_unique<StrategyInstancesService>(m_rig.Session, Instances, Sets, Orders, m_rig.Clock, Log,
                                                         m_rig.Modal, m_rig.Translator, Ui);
    Load();
    const auto record = Instances->GetById(id, {});
    ASSERT_TRUE(record);
    EXPECT_EQ(record->Lifecycle, "Live");
    EXPECT_EQ(record->Status, "WaitingEntry");
    auto* row = Row(id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->State(), StrategyInstanceState::NeedsAttention);
    EXPECT_FALSE(row->IsEnded());
    EXPECT_FALSE(row->IsEndedNoPosition());
    EXPECT_TRUE(row->IsParked());
    EXPECT_TRUE(row->OffersEnd());
    EXPECT_TRUE(row->CanResume()) << "both legs are connected and the contract is this build's";
    EXPECT_EQ(row->SubLabel(), QStringLiteral("No position opened"));
    EXPECT_EQ(row->DetailedStatus(), StrategyInstanceStatus::WaitingEntry);
}

TEST_F(StrategyInstancesServiceTests, RemovingALegsAccountReProjectsItsParkedRow) {
    SeedInstance("SI-1", "Hedging", T0);
    SeedSet("SI-1", "set-1", 1, "Hedging");
    SeedOrder("SI-1", "set-1", "o1", "Opened");
    Load();
    auto* row = Row("SI-1");
    ASSERT_TRUE(row->CanResume());
    EXPECT_EQ(B->ConnectionStateObserverCount(), 1u);

    m_rig.Session->RemoveAccount(B->AccountId());
    Ui->Drain();
    EXPECT_EQ(B->ConnectionStateObserverCount(), 0u);
    m_rig.Clock->Advance(StrategyInstancesService::ConnectivityDebounce);
    // A leg offline stops Resume, never the open legs from showing.
    EXPECT_TRUE(Until([&] { return !row->CanResume(); }));
    EXPECT_FALSE(row->IsEndedNoPosition());
    EXPECT_EQ(row->State(), StrategyInstanceState::NeedsAttention);
    EXPECT_TRUE(row->IsParked());
    EXPECT_EQ(row->SubLabel(), QStringLiteral("Open positions"));
}

// The resume gate follows the legs' connection states as they are announced: one debounce after
// the notice, with no aggregate tick or other poll in between.
TEST_F(StrategyInstancesServiceTests, AParkedRowOffersResumeOnlyWhileBothLegsAreConnected) {
    SeedInstance("SI-1", "Hedging", T0);
    SeedSet("SI-1", "set-1", 1, "Hedging");
    SeedOrder("SI-1", "set-1", "o1", "Opened");
    Load();
    auto* row = Row("SI-1");
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->CanResume());
    for (const auto state : {Abs::PlatformConnectionState::Reconnecting, Abs::PlatformConnectionState::Connected,
                             Abs::PlatformConnectionState::Disconnected, Abs::PlatformConnectionState::Connected}) {
        SCOPED_TRACE(Abs::ToString(state));
        B->SetState(state);
        Ui->Drain();
        m_rig.Clock->Advance(StrategyInstancesService::ConnectivityDebounce);
        const bool connected = state == Abs::PlatformConnectionState::Connected;
        EXPECT_TRUE(Until([&] { return row->CanResume() == connected; }));
        EXPECT_TRUE(row->IsParked());
        EXPECT_EQ(row->State(), StrategyInstanceState::NeedsAttention);
    }
}

TEST_F(StrategyInstancesServiceTests, AParkedRowShowsItsOpenLegsFloatingFigureOnlyWhileBothBrokersAnswer) {
    SeedInstance("SI-1", "Hedging", T0);
    SeedSet("SI-1", "set-1", 1, "Hedging");
    SeedLeg("SI-1", "set-1", "o1", *A, "101", "Opened");
    // B's ledger ticket has leading zeros; B's book also holds an order of its own numbered as A's leg.
    SeedLeg("SI-1", "set-1", "o2", *B, "000202", "Opened");
    A->SetOpenOrders({OpenAtBroker("101", "-4.50")});
    B->SetOpenOrders({OpenAtBroker("101", "1"), OpenAtBroker("202", "-1.50")});
    Load();
    auto* row = Row("SI-1");
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->IsParked());
    EXPECT_TRUE(TickUntil([&] { return row->IsPnlKnown() && row->FloatingPnl() == D("-6.00"); }));
    EXPECT_EQ(row->PnlText(), QStringLiteral("-$6.00"));

    // One broker offline, or not showing a leg as open: unknown ("—"), never a partial sum or 0.
    B->SetState(Abs::PlatformConnectionState::Disconnected);
    EXPECT_TRUE(TickUntil([&] { return !row->IsPnlKnown(); }));
    EXPECT_EQ(row->PnlText(), QStringLiteral("—"));
    B->SetState(Abs::PlatformConnectionState::Connected);
    EXPECT_TRUE(TickUntil([&] { return row->IsPnlKnown(); }));
    B->SetOpenOrders({OpenAtBroker("101", "1")});
    EXPECT_TRUE(TickUntil([&] { return !row->IsPnlKnown(); }));
}

TEST_F(StrategyInstancesServiceTests, FailedLedgerReadsNeverBecomeFigures) {
    SeedInstance("SI-1", "Hedging", T0);
    SeedInstance("SI-2", "Cancelled", T0 + TimeSpan::FromMinutes(1));
    SeedSet("SI-1", "set-1", 1, "Closed");
    SeedOrder("SI-1", "set-1", "o1", "Closed", "'5'");
    SeedSet("SI-1", "set-2", 2, "Hedging");
    SeedOrder("SI-1", "set-2", "o2", "Opened");
    SeedSet("SI-2", "set-3", 1, "Closed");
    SeedOrder("SI-2", "set-3", "o3", "Closed", "'2'");

    // At load: the ended row's unread figures show "—", not "0" and "$0.00".
    Sets->Fail = true;
    Orders->Fail = true;
    Load();
    auto* ended = Row("SI-2");
    ASSERT_NE(ended, nullptr);
    EXPECT_FALSE(ended->IsFilledKnown());
    EXPECT_EQ(ended->FilledText(), QStringLiteral("—"));
    EXPECT_FALSE(ended->IsPnlKnown());
    EXPECT_FALSE(ended->RealizedPnl().IsKnown());
    EXPECT_EQ(ended->PnlText(), QStringLiteral("—"));
    EXPECT_FALSE(ended->PnlIsPositive());
    EXPECT_FALSE(ended->PnlIsNegative());

    // Once the ledger answers, the parked row's aggregator fills its figures in.
    auto* parked = Row("SI-1");
    Sets->Fail = false;
    Orders->Fail = false;
    EXPECT_TRUE(TickUntil([&] { return parked->IsFilledKnown() && parked->Filled() == 1 && parked->RealizedPnl() == Figure::Known(D("5")); }));

    // The end: a terminal refresh whose read fails keeps the figures it read, and the open leg
    // keeps the row needing attention (the state is the subject of the next test).
    Orders->Fail = true;
    m_rig.Events->Publish(StrategyLifecycleEvent::Stopped{"SI-1", T0 + TimeSpan::FromMinutes(9), Engine::StopReason::UserStop});
    EXPECT_TRUE(Until([&] { return Events(7) >= 1; }));
    Ui->Drain();
    EXPECT_NE(parked->State(), StrategyInstanceState::Ended);
    EXPECT_EQ(parked->Filled(), 1);
    EXPECT_EQ(parked->RealizedPnl(), Figure::Known(D("5")));
    EXPECT_FALSE(parked->IsPnlKnown()) << "its open leg is valued by no engine now";
    EXPECT_EQ(parked->PnlText(), QStringLiteral("—"));
}

// A stop whose ledger read fails: the open leg keeps the instance needing attention with End
// offered, the row says its state is the last one read, and the read is tried again until it
// answers; a flat ledger then shows the end.
TEST_F(StrategyInstancesServiceTests, AStopWithAFailedReadKeepsTheInstanceNeedingAttention) {
    SeedInstance("SI-1", "Hedging", T0);
    SeedSet("SI-1", "set-1", 1, "Hedging");
    SeedOrder("SI-1", "set-1", "o1", "Opened");
    Load();
    auto* row = Row("SI-1");
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->State(), StrategyInstanceState::NeedsAttention);
    // The engine takes it over and runs it.
    m_rig.Events->Publish(StrategyLifecycleEvent::StatusChanged{"SI-1", T0 + TimeSpan::FromMinutes(1),
                                                                StrategyInstanceStatus::Paused,
                                                                StrategyInstanceStatus::Hedging});
    Ui->Drain();
    ASSERT_EQ(row->State(), StrategyInstanceState::Hedging);

    Orders->Fail = true;
    Sets->Fail = true;
    for (const auto status : {StrategyInstanceStatus::Failed, StrategyInstanceStatus::Interrupted}) {
        SCOPED_TRACE(Engine::ToString(status));
        m_rig.Events->Publish(StrategyLifecycleEvent::StatusChanged{"SI-1", T0 + TimeSpan::FromMinutes(2),
                                                                    StrategyInstanceStatus::Hedging, status});
        Ui->Drain();
        EXPECT_EQ(row->State(), StrategyInstanceState::NeedsAttention) << "an event alone never ends open legs";
        EXPECT_TRUE(row->OffersEnd());
        EXPECT_NE(row->PnlText(), QStringLiteral("$0.00"));
    }
    m_rig.Events->Publish(StrategyLifecycleEvent::Stopped{"SI-1", T0 + TimeSpan::FromMinutes(3), Engine::StopReason::UserStop});
    Ui->Drain();
    EXPECT_EQ(row->State(), StrategyInstanceState::NeedsAttention);
    EXPECT_TRUE(row->IsParked());
    EXPECT_TRUE(row->OffersEnd());
    EXPECT_FALSE(row->IsEnded());
    EXPECT_EQ(row->PnlText(), QStringLiteral("—")) << "not read, never flat";
    EXPECT_TRUE(Until([&] { return row->IsLedgerUnread(); })) << "the failed read is told";

    // Still failing: every retry keeps it as it is.
    const int reads = Orders->ListByInstanceCalls.load();
    m_rig.Clock->Advance(StrategyInstancesService::LedgerRetryDelay);
    EXPECT_TRUE(Until([&] { return Orders->ListByInstanceCalls.load() > reads; })) << "no retry";
    Ui->Drain();
    EXPECT_EQ(row->State(), StrategyInstanceState::NeedsAttention);
    EXPECT_TRUE(row->IsLedgerUnread());

    // The ledger answers: the leg closed meanwhile, so the stop's end is shown.
    Orders->Fail = false;
    Sets->Fail = false;
    Exec("UPDATE orders SET status = 'Closed', profit = '3' WHERE id = 'o1';");
    // The state and the read's mark come from the retry's two reads, which may land apart.
    EXPECT_TRUE(Until([&] {
        m_rig.Clock->Advance(StrategyInstancesService::LedgerRetryDelay);
        Ui->Drain();
        return row->State() == StrategyInstanceState::Ended && !row->IsLedgerUnread();
    }));
    EXPECT_EQ(row->SubLabel(), QStringLiteral("Cancelled"));
    EXPECT_EQ(row->RealizedPnl(), Figure::Known(D("3")));
    EXPECT_FALSE(row->OffersEnd());
}

// A stop whose read succeeds but finds a leg open: the row is mapped from the ledger, which
// never shows it ended.
TEST_F(StrategyInstancesServiceTests, AStopWithALegStillOpenInTheLedgerNeverReadsEnded) {
    SeedInstance("SI-1", "Hedging", T0);
    SeedSet("SI-1", "set-1", 1, "Hedging");
    SeedOrder("SI-1", "set-1", "o1", "CloseFailed");
    Load();
    auto* row = Row("SI-1");
    ASSERT_NE(row, nullptr);
    m_rig.Instances->UpdateStatus("SI-1", "Cancelled", T0 + TimeSpan::FromMinutes(10), std::nullopt,
                                  T0 + TimeSpan::FromMinutes(10), std::string("user_stop"));
    m_rig.Events->Publish(StrategyLifecycleEvent::Stopped{"SI-1", T0 + TimeSpan::FromMinutes(10), Engine::StopReason::UserStop});
    for (int i = 0; i < 20; ++i) {
        Ui->Drain();
        EXPECT_EQ(row->State(), StrategyInstanceState::NeedsAttention);
        EXPECT_TRUE(row->OffersEnd());
    }
    EXPECT_TRUE(Until([&] { return !row->IsLedgerUnread() && row->IsParked(); }));
    EXPECT_EQ(row->State(), StrategyInstanceState::NeedsAttention);
}

TEST_F(StrategyInstancesServiceTests, AnEndedRowKeepsTheLedgersEndOfThatInstance) {
    SeedInstance("SI-1", "Cancelled", T0);  // ended five minutes after its start
    SeedInstance("SI-2", "Hedging", T0);
    SeedSet("SI-2", "set-1", 1, "Hedging");
    SeedOrder("SI-2", "set-1", "o1", "Opened");
    Load();
    auto* ended = Row("SI-1");
    auto* parked = Row("SI-2");

    // The host releases an ended instance when the next one starts and says so with a late stop.
    const int reads = Instances->GetByIdCalls;
    m_rig.Events->Publish(StrategyLifecycleEvent::Stopped{"SI-1", T0 + TimeSpan::FromHours(2), Engine::StopReason::UserStop});
    Ui->Drain();
    EXPECT_EQ(ended->EndedAtUtc(), T0 + TimeSpan::FromMinutes(5));
    EXPECT_EQ(ended->Runtime(), QStringLiteral("5m"));
    ASSERT_TRUE(Until([&] { return Instances->GetByIdCalls > reads; }));  // the terminal refresh read the ledger
    Ui->Drain();
    EXPECT_EQ(ended->EndedAtUtc(), T0 + TimeSpan::FromMinutes(5));
    m_rig.Clock->Advance(TimeSpan::FromHours(1));
    Service->RefreshFromLedger("SI-1");
    Ui->Drain();
    EXPECT_EQ(ended->EndedAtUtc(), T0 + TimeSpan::FromMinutes(5));
    EXPECT_EQ(ended->Runtime(), QStringLiteral("5m"));

    // An end the row first learns from an event is replaced by the one the ledger stored (its
    // leg closed first: a leg still open would keep it needing attention).
    Exec("UPDATE orders SET status = 'Closed', profit = '1' WHERE id = 'o1';");
    m_rig.Instances->UpdateStatus("SI-2", "Cancelled", T0 + TimeSpan::FromMinutes(10), std::nullopt,
                                  T0 + TimeSpan::FromMinutes(10), std::string("user_stop"));
    m_rig.Events->Publish(StrategyLifecycleEvent::Stopped{"SI-2", T0 + TimeSpan::FromHours(3), Engine::StopReason::UserStop});
    EXPECT_TRUE(Until([&] { return parked->EndedAtUtc() == T0 + TimeSpan::FromMinutes(10); }));
    EXPECT_EQ(parked->Runtime(), QStringLiteral("10m"));
}

TEST_F(StrategyInstancesServiceTests, AfterDisposalNothingReachesTheRows) {
    SeedInstance("SI-1", "Hedging", T0);
    Load();
    // Told before the disposal and still queued when it comes.
    QSignalSpy heard(Row("SI-1"), &Norv::Vorerev::App::ObservableObject::PropertyChanged);
    m_rig.Events->Publish(StrategyLifecycleEvent::StatusChanged{"SI-1", T0 + TimeSpan::FromMinutes(1),
                                                                StrategyInstanceStatus::Hedging,
                                                                StrategyInstanceStatus::Closing});
    Service->Dispose();
    m_rig.Events->Publish(StrategyLifecycleEvent::Stopped{"SI-1", T0, Engine::StopReason::UserStop});
    A->PublishState(Abs::PlatformConnectionState::Reconnecting);
    Service->RefreshFromLedger("SI-1");
    Ui->Drain();
    EXPECT_TRUE(RowIds().empty());
    EXPECT_EQ(A->ConnectionStateObserverCount(), 0u);
    EXPECT_EQ(heard.count(), 0);
}

TEST(StrategyInstancesServiceRegistration, TheSessionModuleRegistersOneServiceUnderBothNames) {
    Norv::Testing::TempDir folder{"norv-instances-registration"};
    auto clock = std::make_shared<Norv::Base::ManualTimeProvider>(T0);
    auto vault = std::make_shared<Norv::Vorerev::Credentials::CredentialVault>(
        (folder / "vault.db").string(),
        std::make_shared<Norv::Vorerev::Credentials::AesGcmDataProtector>((folder / "vault.key").string()), clock,
        Norv::Base::NullLogger());
    Norv::Base::ServiceCollection services;
    const Norv::Base::Configuration configuration;
    services.AddSingletonInstance<Norv::Base::ITimeProvider>(clock);
    services.AddSingletonInstance<Norv::Vorerev::Credentials::ICredentialVault>(vault);
    services.AddSingletonInstance<Svc::Logging::IAuditLog>(std::make_shared<RecordingAuditLog>());
    services.AddSingletonInstance<Dialogs::IModalAlertService>(std::make_shared<RecordingModalAlerts>());
    services.AddSingletonInstance<Norv::Vorerev::App::ITranslator>(std::make_shared<Norv::Testing::FakeTranslator>());
    Norv::Vorerev::State::AddStateModule(services, configuration);
    Norv::Vorerev::Platforms::Mt4::AddMt4PlatformModule(services, configuration);
    Norv::Vorerev::Engine::AddEngineModule(services);
    Svc::AddSessionServicesModule(services, configuration);
    {
        const auto provider = services.BuildServiceProvider();
        const auto service = provider->GetRequiredService<Svc::IStrategyInstancesService>();
        EXPECT_EQ(service.get(), provider->GetRequiredService<StrategyInstancesService>().get());
        EXPECT_EQ(service->Instances()->Count(), 0);
        provider->Dispose();
    }
    vault->Dispose();
}

TEST_F(StrategyInstancesServiceTests, HelpersFormatRunTimesAndStopReasons) {
    const std::vector<std::tuple<std::optional<Instant>, std::optional<Instant>, QString>> runtimes{
        {T0, T0 + TimeSpan::FromSeconds(59), QStringLiteral("59s")},
        {T0, T0 + TimeSpan::FromSeconds(60), QStringLiteral("1m")},
        {T0, T0 + TimeSpan::FromMinutes(185), QStringLiteral("3h 05m")},
        {T0, T0 - TimeSpan::FromSeconds(5), QStringLiteral("0s")},
        {std::nullopt, T0, QString()},
    };
    for (const auto& [start, end, text] : runtimes) {
        EXPECT_EQ(StrategyInstancesService::FormatRuntime(start, end, T0 + TimeSpan::FromDays(1)), text);
    }
    EXPECT_EQ(StrategyInstancesService::FormatRuntime(T0, std::nullopt, T0 + TimeSpan::FromSeconds(7)), QStringLiteral("7s"));
    EXPECT_EQ(StrategyInstancesService::StopReasonLabel(static_cast<Engine::StopReason>(42)), QStringLiteral("Stopped"));
}

// Every engine stop reads as a text of the language table in both languages, never as its code.
// The pop-up for a set left to the user, over the language table in both languages: it claims
// "un-hedged" only for one open leg and puts the broker's words first.
TEST(StrategyInstancesServiceManualIntervention, ThePopUpSaysUnHedgedOnlyForOneOpenLegAndNamesTheRefusal) {
    struct TableTranslator final : Norv::Vorerev::App::ITranslator {
        bool Chinese = false;
        QString Translate(const QString& key) const override {
            const auto& table = Norv::Vorerev::App::LanguageTable::Instance();
            const int row = table.IndexOf(key);
            return row < 0 ? key : table.Text(row, Chinese);
        }
        const Norv::Base::Culture& Culture() const override { return Norv::Base::Culture::Invariant(); }
    };
    struct Case {
        std::optional<int> Open;
        const char* Reason;
        const char* Body;
    };
    const std::vector<Case> cases{
        {1, "", "RuntimeManualInterventionBody"},
        {1, "Market is closed", "RuntimeManualInterventionBody"},
        {2, "Market is closed", "RuntimeManualInterventionHedgedBody"},
        {3, "", "RuntimeManualInterventionHedgedBody"},
        {0, "", "RuntimeManualInterventionUnreadBody"},
        {std::nullopt, "", "RuntimeManualInterventionUnreadBody"},
    };
    TableTranslator translator;
    for (const bool chinese : {false, true}) {
        translator.Chinese = chinese;
        for (const auto& c : cases) {
            const std::string name = std::string(c.Body) + " / " + (c.Open ? std::to_string(*c.Open) : "unread") + " / " +
                                     c.Reason + (chinese ? " / zh" : " / en");
            const QString reason = QString::fromUtf8(c.Reason);
            const QString text = StrategyInstancesService::ManualInterventionText(c.Open, reason, translator);
            const QString body = translator.Translate(QString::fromLatin1(c.Body));
            ASSERT_NE(body, QString::fromLatin1(c.Body)) << name << ": no such key";
            EXPECT_TRUE(text.endsWith(body)) << name;
            if (reason.isEmpty()) {
                EXPECT_EQ(text, body) << name;
            } else {
                EXPECT_TRUE(text.startsWith(translator.Translate("RuntimeManualInterventionReasonFmt")
                                                .replace(QStringLiteral("{0}"), reason)))
                    << name;
            }
            const bool unhedged = body.contains(QStringLiteral("UN-HEDGED")) || body.contains(QStringLiteral("无对冲"));
            EXPECT_EQ(unhedged, c.Open == 1) << name;
        }
    }
}

TEST(StrategyInstancesServiceStopReasons, EveryStopReasonReadsAsTheLanguageTablesTextInBothLanguages) {
    const Norv::Vorerev::App::LanguageTable& table = Norv::Vorerev::App::LanguageTable::Instance();
    QSet<QString> english;
    for (const auto& entry : Engine::StopReasonNames.Entries) {
        const QString name = QString::fromUtf8(entry.Name.data(), static_cast<qsizetype>(entry.Name.size()));
        const QString key = QString::fromLatin1(StrategyInstancesService::StopReasonKey(entry.Value));
        const int row = table.IndexOf(key);
        ASSERT_GE(row, 0) << name.toStdString();
        EXPECT_NE(key, QStringLiteral("InSubStopped")) << name.toStdString();
        const QString label = StrategyInstancesService::StopReasonLabel(entry.Value);
        EXPECT_EQ(label, table.English(row)) << name.toStdString();
        EXPECT_FALSE(table.Chinese(row).trimmed().isEmpty()) << name.toStdString();
        EXPECT_NE(table.Chinese(row), table.English(row)) << name.toStdString();
        EXPECT_FALSE(label.contains(name)) << name.toStdString();
        english.insert(label);
    }
    EXPECT_EQ(english.size(), static_cast<qsizetype>(Engine::StopReasonNames.Entries.size()));
}

} // namespace
