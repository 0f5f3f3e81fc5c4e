/*
 * Builds, in ParkedRig, a setting in which an instance left by an earlier run can be ended or
 * resumed. A test seeds rows through the plain repositories, scripts the answers of brokers and
 * dialogs, then calls Guard or Coordinator, which see the same database through the Probed
 * wrappers; the write counts therefore leave out the seeding. Afterwards it looks at Image,
 * LedgerPayloads and Trail. EndPassingPauses runs an End while moving the test clock, so retries
 * finish without real waiting.
 */
#pragma once

// Parked instances over the real ledger (a state database file in a temporary folder), the real
// local trading session and strategy host over FakePlatforms, the scripted modal and the real
// language table. The end guard and the resume coordinator get repositories that count their
// writes and can be made to fail; the instance list is a recorder. Logs, refreshes, dialogs,
// audit entries and broker closes land on one timeline, so a test sees their order.

#include "SessionTestSupport.h"

#include "Norv/Testing/ScriptedModalAlerts.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Services/Instances/IStrategyInstancesService.h"
#include "Norv/Vorerev/App/Services/Instances/InstanceEndGuard.h"
#include "Norv/Vorerev/App/Services/Instances/InstanceLegCloser.h"
#include "Norv/Vorerev/App/Services/Instances/InstanceResumeCoordinator.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfigJson.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace Norv::ParkedTesting {

using namespace Norv::SessionTesting;
// Visible to the test files through their using-directive.
namespace Base = Norv::Base;
namespace Vorerev = Norv::Vorerev;
using Base::Decimal;
using Svc::GuardedEndOutcome;
using Svc::InstanceResumeOutcome;

// Parsed from text, so 0.10 stays exact and never passes through a double.
inline Decimal D(std::string_view text) { return Decimal::Parse(text); }

// The kind of a caught failure, for tables that expect one.
inline std::string ErrorKind(const std::exception_ptr& error) {
    if (!error) return "none";
    // Handlers are tried in order, so the one for std::exception has to stay last. Something
    // thrown that does not derive from it leaves this function.
    try {
        std::rethrow_exception(error);
    } catch (const Base::OperationCanceledException&) {
        return "OperationCanceledException";
    } catch (const Base::ArgumentException& e) {
        return "ArgumentException(" + e.ParamName() + ")";
    } catch (const Base::IOException&) {
        return "IOException";
    } catch (const Base::InvalidOperationException&) {
        return "InvalidOperationException";
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
}

// A logger that also notes each numbered event on the timeline ("log 4").
class TimelineLogger final : public Testing::CapturingLogger {
public:
    // The timeline is kept by reference and must outlive the logger.
    TimelineLogger(std::string category, Timeline& timeline) : CapturingLogger(std::move(category)), m_timeline(timeline) {}

    void Log(Base::LogLevel level, const Base::EventId& eventId, std::exception_ptr exception,
             std::string_view messageTemplate, std::span<const Base::FormatArg> args) override {
        // The timeline gets the id alone, while the capturing base keeps the whole event. An event
        // without an id appears as "log -", so its place in the order is not lost.
        m_timeline.Add(eventId.Id != 0 ? "log " + std::to_string(eventId.Id) : "log -");
        CapturingLogger::Log(level, eventId, std::move(exception), messageTemplate, args);
    }

    // The numbered events, in order.
    std::vector<int> Ids() const {
        std::vector<int> ids;
        for (const auto& entry : Entries()) {
            if (entry.EventId.Id != 0) ids.push_back(entry.EventId.Id);
        }
        return ids;
    }

private:
    Timeline& m_timeline;
};

// The instance list as far as the guard and the coordinator use it: row refreshes.
class RecordingInstanceRows final : public Svc::IStrategyInstancesService {
public:
    explicit RecordingInstanceRows(Timeline& timeline) : m_timeline(timeline) {}

    // The next refreshes throw this many times.
    std::atomic<int> FailRefreshes{0};

    void EnsureInitialized(std::stop_token) override {}
    // There is no row model here, and the two exposure queries below answer false whatever the
    // ledger holds.
    App::RowListModel* Instances() override { return nullptr; }
    bool HasOpenLedgerExposure(std::string_view, std::stop_token) override { return false; }
    bool HasUnclosedManualInterventionLeg(std::string_view, std::stop_token) override { return false; }
    void RefreshFromLedger(std::string_view instanceId, std::stop_token) override {
        // Noted before the failure check, so a refresh that throws still shows. With FailRefreshes
        // at 1, two calls leave two steps and just the first one throws.
        m_timeline.Add("refresh " + std::string(instanceId));
        if (FailRefreshes > 0) {
            --FailRefreshes;
            throw Base::IOException("database is locked");
        }
    }
    void Reset() override {}

private:
    Timeline& m_timeline;
};

// The real repositories, counting what the code under test writes and failing on demand.
class ProbedInstances final : public Repos::IStrategyInstancesRepository {
public:
    explicit ProbedInstances(std::shared_ptr<Repos::IStrategyInstancesRepository> inner) : m_inner(std::move(inner)) {}
    // Counts GetById alone; the list queries pass through uncounted.
    std::atomic<int> Reads{0};
    // Counts attempts, so a write that is then made to fail is included.
    std::atomic<int> Writes{0};
    std::atomic<bool> FailGetById{false};
    // Affects UpdateLayeredState alone; Insert and UpdateStatus still reach the database.
    std::atomic<bool> FailUpdate{false};

    void Insert(const Repos::StrategyInstanceRecord& r, std::stop_token t) override {
        ++Writes;
        m_inner->Insert(r, t);
    }
    void UpdateStatus(std::string_view id, std::string_view status, Instant at, std::optional<Instant> started,
                      std::optional<Instant> ended, std::optional<std::string> reason, std::stop_token t) override {
        ++Writes;
        m_inner->UpdateStatus(id, status, at, started, ended, std::move(reason), t);
    }
    void UpdateLayeredState(std::string_view id, std::string_view status, Instant at, std::optional<Instant> started,
                            std::optional<Instant> ended, std::optional<std::string> reason, std::stop_token t) override {
        ++Writes;
        if (FailUpdate) throw Base::IOException("disk I/O error");
        m_inner->UpdateLayeredState(id, status, at, started, ended, std::move(reason), t);
    }
    std::optional<Repos::StrategyInstanceRecord> GetById(std::string_view id, std::stop_token t) override {
        ++Reads;
        if (FailGetById) throw Base::IOException("database is locked");
        return m_inner->GetById(id, t);
    }
    std::vector<Repos::StrategyInstanceRecord> ListActive(std::stop_token t) override { return m_inner->ListActive(t); }
    std::optional<std::string> GetMaxIdMatching(std::string_view prefix, std::stop_token t) override {
        return m_inner->GetMaxIdMatching(prefix, t);
    }
    std::vector<Repos::StrategyInstanceRecord> ListRecent(int limit, std::stop_token t) override {
        return m_inner->ListRecent(limit, t);
    }

private:
    std::shared_ptr<Repos::IStrategyInstancesRepository> m_inner;
};

// Besides counting, this wrapper can fail a set number of upserts and run a hook ahead of a list,
// which lets a test change things halfway through an operation.
class ProbedOrders final : public Repos::IOrdersRepository {
public:
    explicit ProbedOrders(std::shared_ptr<Repos::IOrdersRepository> inner) : m_inner(std::move(inner)) {}
    std::atomic<int> Writes{0};
    // The next upserts fail this many times.
    std::atomic<int> FailUpserts{0};
    // Stays on until cleared, unlike the countdown in FailUpserts, and touches ListByInstance
    // alone.
    std::atomic<bool> FailList{false};
    // Runs before each ListByInstance (a test's way into the middle of an operation).
    std::function<void()> OnList;

    void Upsert(const Repos::OrderRecord& r, std::stop_token t) override {
        // With FailUpserts at 2, three calls count as three writes: the first two throw and the
        // third stores its row.
        ++Writes;
        if (FailUpserts > 0) {
            --FailUpserts;
            throw Base::IOException("database is locked");
        }
        m_inner->Upsert(r, t);
    }
    std::optional<Repos::OrderRecord> GetById(std::string_view id, std::stop_token t) override {
        return m_inner->GetById(id, t);
    }
    std::vector<Repos::OrderRecord> ListByExecutionSet(std::string_view id, std::stop_token t) override {
        return m_inner->ListByExecutionSet(id, t);
    }
    std::vector<Repos::OrderRecord> ListByInstance(std::string_view id, std::stop_token t) override {
        if (auto hook = OnList) hook();  // a copy: the hook may reset itself
        // Checked after the hook, so a hook can switch the failure on for the very call it runs
        // in.
        if (FailList) throw Base::IOException("disk I/O error");
        return m_inner->ListByInstance(id, t);
    }
    std::vector<Repos::OrderRecord> ListOpenByAccount(const AccountId& id, std::stop_token t) override {
        return m_inner->ListOpenByAccount(id, t);
    }

private:
    std::shared_ptr<Repos::IOrdersRepository> m_inner;
};

class ProbedEvents final : public Repos::IStrategyEventsRepository {
public:
    explicit ProbedEvents(std::shared_ptr<Repos::IStrategyEventsRepository> inner) : m_inner(std::move(inner)) {}
    std::atomic<int> Writes{0};
    std::atomic<bool> FailAppend{false};

    Repos::StrategyEventRecord Append(const Repos::StrategyEventAppend& e, std::stop_token t) override {
        ++Writes;
        // The check comes before the inner call, so a failed append leaves no row behind, just a
        // counted attempt.
        if (FailAppend) throw Base::IOException("disk I/O error");
        return m_inner->Append(e, t);
    }
    std::vector<Repos::StrategyEventRecord> ListByExecutionSet(std::string_view id, std::stop_token t) override {
        return m_inner->ListByExecutionSet(id, t);
    }

private:
    std::shared_ptr<Repos::IStrategyEventsRepository> m_inner;
};

class ProbedSets final : public Repos::IExecutionSetsRepository {
public:
    explicit ProbedSets(std::shared_ptr<Repos::IExecutionSetsRepository> inner) : m_inner(std::move(inner)) {}
    std::atomic<int> Writes{0};
    // Fails ListByInstance alone; GetById and GetActiveByInstance keep answering, so a test can
    // break one path by itself.
    std::atomic<bool> FailList{false};

    void Insert(const Repos::ExecutionSetRecord& r, std::stop_token t) override {
        ++Writes;
        m_inner->Insert(r, t);
    }
    void Update(const Repos::ExecutionSetRecord& r, std::stop_token t) override {
        ++Writes;
        m_inner->Update(r, t);
    }
    std::optional<Repos::ExecutionSetRecord> GetById(std::string_view id, std::stop_token t) override {
        return m_inner->GetById(id, t);
    }
    std::vector<Repos::ExecutionSetRecord> ListByInstance(std::string_view id, std::stop_token t) override {
        if (FailList) throw Base::IOException("disk I/O error");
        return m_inner->ListByInstance(id, t);
    }
    std::optional<Repos::ExecutionSetRecord> GetActiveByInstance(std::string_view id, std::stop_token t) override {
        return m_inner->GetActiveByInstance(id, t);
    }

private:
    std::shared_ptr<Repos::IExecutionSetsRepository> m_inner;
};

// What the ledger holds of one instance.
struct LedgerImage {
    std::optional<Repos::StrategyInstanceRecord> Instance;
    std::vector<Repos::ExecutionSetRecord> Sets;
    std::vector<Repos::OrderRecord> Orders;
    // Only the number of events is kept, so an event with a changed text would not make two images
    // differ. LedgerPayloads shows the text.
    std::int64_t Events = 0;

    // Compares member by member, so equal images from before and after an operation show that it
    // left the instance, its sets, its orders and the event count as they were.
    bool operator==(const LedgerImage&) const = default;
};

// Owns the whole set-up of one test. Members are initialised in the order of their declaration at
// the end of the class, so Steps has to be declared before the recorders that keep a reference to
// it, and Clock before the factory that is given it.
class ParkedRig {
public:
    ParkedRig()
        : Clock(std::make_shared<Base::ManualTimeProvider>(T0)),
          HostClock(std::make_shared<Base::ManualTimeProvider>(T0)),
          Folder("norv-parked"),
          Audit(std::make_shared<RecordingAuditLog>(&Steps)),
          Modal(std::make_shared<Testing::ScriptedModalAlerts>()),
          Settings(std::make_shared<App::AppSettingsViewModel>()),
          Factory(std::make_shared<TestPlatformFactory>(Clock)),
          StrategyEvents(std::make_shared<Engine::StrategyEvents>()),
          Rows(std::make_shared<RecordingInstanceRows>(Steps)),
          GuardLog(std::make_shared<TimelineLogger>("Norv.Vorerev.App.Services.InstanceEndGuard", Steps)),
          ResumeLog(std::make_shared<TimelineLogger>("Norv.Vorerev.App.Services.InstanceResumeCoordinator", Steps)) {
        Vorerev::State::StateDbEnvironment environment;
        environment.Clock = Clock;
        Db = std::make_shared<Vorerev::State::StateDb>(Vorerev::State::StateOptions{}, (Folder / "state.db").string(),
                                                       nullptr, std::move(environment));
        BrokerAccounts = std::make_shared<Repos::BrokerAccountsRepository>(Db);
        Instances = std::make_shared<Repos::StrategyInstancesRepository>(Db);
        Sets = std::make_shared<Repos::ExecutionSetsRepository>(Db);
        Orders = std::make_shared<Repos::OrdersRepository>(Db);
        Events = std::make_shared<Repos::StrategyEventsRepository>(Db);
        // Each probe wraps a repository made just above, so both views share one database, and
        // just the calls made through the probe are counted or made to fail.
        ProbeInstances = std::make_shared<ProbedInstances>(Instances);
        ProbeSets = std::make_shared<ProbedSets>(Sets);
        ProbeOrders = std::make_shared<ProbedOrders>(Orders);
        ProbeEvents = std::make_shared<ProbedEvents>(Events);
        Vault = std::make_shared<Vorerev::Credentials::CredentialVault>(
            (Folder / "vault.db").string(),
            std::make_shared<Vorerev::Credentials::AesGcmDataProtector>((Folder / "vault.key").string()), Clock,
            Base::NullLogger());
        // The host gets the plain repositories: what it writes while running does not raise the
        // probes' counts, and failures switched on for the guard or the coordinator do not reach
        // it.
        Host = std::make_shared<Engine::StrategyHost>(Instances, Events, Sets, Orders, StrategyEvents, HostClock,
                                                      std::make_shared<Base::LoggerFactory>());
        // The session has an alert service of its own, so its dialogs use up no scripted answer of
        // Modal and leave no step on the timeline.
        Session = std::make_shared<Svc::GlobalSession>(
            BrokerAccounts, std::make_shared<Repos::StrategyTemplatesRepository>(Db), Vault, Factory, Host,
            StrategyEvents, std::make_shared<Svc::HedgingDefaultsProvider>(), Clock, Audit,
            std::make_shared<ScriptedAccountGuard>(), std::make_shared<RecordingModalAlerts>(),
            std::make_shared<Testing::FakeTranslator>(), Base::NullLogger());
        Session->Initialize();
        // One account for each side of the hedge. Config and SeedHedged take their account ids
        // from these two, so both must be bound before a test seeds anything.
        A = Connect("Srv-A", "1001");
        B = Connect("Srv-B", "2002");
        // Built before the guard, which is given the same closer.
        Closer = std::make_shared<Svc::InstanceLegCloser>(ProbeInstances, ProbeSets, ProbeOrders, ProbeEvents, Session,
                                                          Clock, CloserLog);
        Guard = std::make_shared<Svc::InstanceEndGuard>(ProbeInstances, ProbeOrders, ProbeEvents, Session, Closer, Modal,
                                                        Rows, Settings, Clock, GuardLog);
        Coordinator = std::make_shared<Svc::InstanceResumeCoordinator>(ProbeInstances, ProbeSets, ProbeOrders, Session,
                                                                       Host, Modal, Rows, Settings, Clock, ResumeLog);
        // Dialog titles go onto the timeline as shown text, so the language is fixed for the
        // expected steps to match.
        Settings->SetLanguage(App::AppLanguage::English);
        Modal->OnShow = [this](const Testing::ScriptedModalAlerts::Request& request) {
            Steps.Add("modal " + request.Title.toStdString());
        };
    }
    ~ParkedRig() {
        // The session and the host work on the database, so both are shut down before it. The
        // vault goes last, after the session that was given it.
        Session->Dispose();
        Host->Dispose();
        Db->Dispose();
        Vault->Dispose();
    }
    // Callbacks hold this and the recorders refer to Steps, so a copied rig would still write to
    // the first one.
    ParkedRig(const ParkedRig&) = delete;
    ParkedRig& operator=(const ParkedRig&) = delete;

    // A bound account, connected, whose closes are answered from BrokerCloses (else Closed at
    // 2001.00 with profit 10) and noted on the timeline.
    std::shared_ptr<FakePlatform> Connect(const std::string& server, const std::string& login) {
        auto platform =
            std::dynamic_pointer_cast<FakePlatform>(Session->AddAccount(Form(server, login, server + " gold"), "pw"));
        // The connection comes up in the background, so the helper waits for it before handing the
        // account out.
        EXPECT_TRUE(Eventually([&] { return platform->State() == Abs::PlatformConnectionState::Connected; }));
        platform->SetCloseHandler([this](const Abs::CloseOrderRequest& request) {
            const auto ticket = request.OrderId.ToString();
            // Noted first, so a close that the broker refuses is on the timeline too.
            Steps.Add("close " + ticket);
            // The hook runs before the lookup, so it can still change the answer in BrokerCloses
            // for this same close.
            if (OnClose) OnClose(ticket);
            const auto it = BrokerCloses.find(ticket);
            if (it != BrokerCloses.end()) return it->second;
            return Abs::CloseOrderResult::Closed(D("0.10"), D("2001.00"), D("10"), Clock->GetUtcNow());
        });
        return platform;
    }
    // An account row of the ledger that this session has not bound.
    std::string UnboundAccount(const std::string& id) {
        Repos::BrokerAccountRecord row;
        row.Id = id;
        row.DisplayName = id;
        row.Platform = "mt4";
        row.Server = "Srv-gone";
        row.Login = "3003";
        row.Enabled = true;
        row.CreatedAt = T0;
        row.UpdatedAt = T0;
        // Written straight to the table without AddAccount, so there is a row for this id but no
        // platform object behind it.
        BrokerAccounts->Insert(row);
        return id;
    }

    std::string IdA() const { return A->AccountId().ToString(); }
    std::string IdB() const { return B->AccountId().ToString(); }

    // The engine's sample on the two bound accounts.
    Engine::HedgingConfig Config() const {
        auto config = Engine::Testing::SampleConfig();
        config.Accounts->A->AccountInstanceId = IdA();
        config.Accounts->B->AccountInstanceId = IdB();
        config.Instrument->PointSize = D("0.00001");
        return config;
    }

    // ---- the ledger as an earlier run left it
    void SeedInstance(const std::string& id, const std::string& status, std::optional<int> contractVersion = 3,
                      std::optional<std::string> snapshot = std::nullopt) {
        Repos::StrategyInstanceRecord row;
        row.Id = id;
        row.TemplateId = std::string(Svc::GlobalSession::DefaultTemplateId);
        row.TypeCode = std::string(Svc::GlobalSession::HedgingTypeCode);
        row.DisplayName = "Gold hedge";
        // Without a snapshot the instance gets the current Config, which names the accounts A and
        // B. A test passes its own text to seed an instance with other settings, or with text that
        // does not parse.
        row.ConfigSnapshotJson = snapshot ? *snapshot : Engine::HedgingConfigJson::Serialize(Config());
        row.Status = status;
        row.StartedAt = T0;
        row.CreatedAt = T0;
        row.UpdatedAt = T0;
        // Passing nullopt stores no version at all, which is a different case from storing another
        // number.
        row.StrategyContractVersion = contractVersion;
        // Ended instances also carry an end time and a reason; with other statuses both stay
        // empty.
        if (status == "Cancelled" || status == "Finished") {
            row.EndedAt = T0 + TimeSpan::FromMinutes(5);
            row.EndReason = "user_stop";
        }
        // Goes through the plain repository, so seeding does not raise the count in
        // ProbeInstances.
        Instances->Insert(row);
    }
    void SeedSet(const std::string& instanceId, const std::string& setId, int sequence, const std::string& status) {
        Repos::ExecutionSetRecord set;
        set.Id = setId;
        set.StrategyInstanceId = instanceId;
        set.SequenceNo = sequence;
        set.Status = status;
        set.Direction = "ALongBShort";
        set.CandidateBasisPoints = D("50");
        set.EntryBasisPoints = D("50");
        set.OpenedAt = T0;
        // A closed set ends one minute after T0; with another status ClosedAt stays empty.
        if (status == "Closed") set.ClosedAt = T0 + TimeSpan::FromMinutes(1);
        set.CreatedAt = T0;
        set.UpdatedAt = T0;
        Sets->Insert(set);
    }
    // A filled leg of 0.10 lots (A bought, B sold) with the ledger's floating profit of -3.
    Repos::OrderRecord SeedLeg(const std::string& instanceId, const std::string& setId, const std::string& legId,
                               const std::string& role, const std::string& accountId, const std::string& status,
                               std::optional<std::string> ticket) {
        Repos::OrderRecord leg;
        leg.Id = legId;
        leg.ExecutionSetId = setId;
        leg.StrategyInstanceId = instanceId;
        leg.AccountId = AccountId(accountId);
        leg.Role = role;
        leg.PlatformOrderId = std::move(ticket);
        leg.ClientOrderId = legId;
        // Any role other than "A" gets the second symbol and, below, the Sell side, so an extra
        // leg with a role of its own resembles a B leg.
        leg.Symbol = Vorerev::Core::Symbol(role == "A" ? "XAUUSD" : "XAUUSD.m");
        leg.Side = role == "A" ? "Buy" : "Sell";
        leg.RequestedVolume = D("0.10");
        leg.FilledVolume = D("0.10");
        leg.RequestedPrice = D("2000.00");
        leg.FilledPrice = D("2000.00");
        leg.Status = status;
        leg.OpenedAt = T0;
        // Creation times differ by role, one second after T0 for A, two for B and three for
        // others, so sorting by time gives a fixed order.
        leg.CreatedAt = T0 + TimeSpan::FromSeconds(role == "A" ? 1 : role == "B" ? 2 : 3);
        leg.UpdatedAt = leg.CreatedAt;
        leg.Profit = D("-3");
        Orders->Upsert(leg);
        return leg;
    }
    // A parked instance with one hedged set whose two legs are open at both brokers.
    void SeedHedged(const std::string& id, const std::string& status = "Paused") {
        // Ids grow from the instance id: "i1" gives the set "i1-set-1" and the legs "i1-set-1-A"
        // and "i1-set-1-B". Rows go in as instance, set, legs, since each refers to the one
        // before.
        SeedInstance(id, status);
        SeedSet(id, id + "-set-1", 1, "Hedging");
        SeedLeg(id, id + "-set-1", id + "-set-1-A", "A", IdA(), "Opened", "7001");
        SeedLeg(id, id + "-set-1", id + "-set-1-B", "B", IdB(), "Opened", "8001");
        // The brokers report the same tickets as the ledger. These are fixed, so two instances
        // seeded this way would claim the same orders.
        A->SetOpenOrders({OpenAt("7001", Abs::OrderSide::Buy)});
        B->SetOpenOrders({OpenAt("8001", Abs::OrderSide::Sell)});
    }
    // Volume, price and profit match those of SeedLeg, so ledger and broker agree until a test
    // changes one of them. The symbol follows the side, as it follows the role there.
    static Abs::PlatformOrderSnapshot OpenAt(const std::string& ticket, Abs::OrderSide side) {
        Abs::PlatformOrderSnapshot order;
        order.OrderId = Vorerev::Core::OrderId(ticket);
        order.Symbol = Vorerev::Core::Symbol(side == Abs::OrderSide::Buy ? "XAUUSD" : "XAUUSD.m");
        order.Side = side;
        order.Volume = D("0.10");
        order.OpenPrice = D("2000.00");
        order.OpenedAt = T0;
        order.Profit = D("-3");
        return order;
    }

    // Starts an instance of its own through the session; the host runs it.
    std::string StartRunning() {
        Engine::StartHedgingRequest request;
        request.Config = Config();
        request.Accounts = std::make_shared<const std::vector<std::shared_ptr<Abs::IPlatformApi>>>(
            std::vector<std::shared_ptr<Abs::IPlatformApi>>{A, B});
        request.TemplateId = std::string(Svc::GlobalSession::DefaultTemplateId);
        // Serialized from the request's own config, so the stored snapshot and the running
        // settings agree. Config has to be set before this line.
        request.ConfigSnapshotJson = Engine::HedgingConfigJson::Serialize(request.Config);
        request.DisplayName = "Running gold hedge";
        return Session->StartHedgingStrategy(request);
    }
    bool RunsInstance(const std::string& id) const {
        // Fetched once, so the null check and the id belong to the same answer. A matching id is
        // not enough: the host must also be running.
        const auto current = Host->CurrentInstanceInfo();
        return Host->IsRunning() && current && current->InstanceId == id;
    }

    LedgerImage Image(const std::string& id) {
        LedgerImage image;
        // Read through the plain repositories, so taking an image neither raises Reads nor runs
        // into a failure switched on in a probe.
        image.Instance = Instances->GetById(id);
        image.Sets = Sets->ListByInstance(id);
        image.Orders = Orders->ListByInstance(id);
        Db->Execute([&](Sqlite::Connection& connection, std::stop_token) {
            // Counted in SQL over the whole instance, because the events repository lists by
            // execution set.
            auto statement = connection.Prepare("SELECT COUNT(*) FROM strategy_events WHERE strategy_instance_id = $id;");
            statement.Bind("$id", id);
            if (statement.Step()) image.Events = statement.GetInt64(0);
        });
        return image;
    }
    std::string StoredStatus(const std::string& id) {
        const auto row = Instances->GetById(id);
        // A missing row gives "(none)", so the comparison fails with a readable text and nothing
        // is thrown.
        return row ? row->Status : "(none)";
    }
    // The leg must exist: value() throws std::bad_optional_access otherwise.
    Repos::OrderRecord Leg(const std::string& id) { return Orders->GetById(id).value(); }
    // Payloads of the instance's ledger events of this kind, in order.
    std::vector<std::string> LedgerPayloads(const std::string& instanceId, const std::string& kind) {
        std::vector<std::string> payloads;
        Db->Execute([&](Sqlite::Connection& connection, std::stop_token) {
            auto statement = connection.Prepare(
                "SELECT payload_json, level FROM strategy_events WHERE strategy_instance_id = $id AND kind = $kind "
                "ORDER BY seq;");
            statement.Bind("$id", instanceId);
            statement.Bind("$kind", kind);
            while (statement.Step()) {
                // Each element is the level, a blank and the payload. A NULL payload leaves just
                // the level and the blank, so an expected text needs that blank as well.
                payloads.push_back(statement.GetString(1) + " " + statement.GetNullableString(0).value_or(""));
            }
        });
        return payloads;
    }
    // The timeline without the rig's own doings (binding the accounts, starting instances).
    std::vector<std::string> Trail() const { return WithoutSetUp(Steps.Steps()); }
    static std::vector<std::string> WithoutSetUp(const std::vector<std::string>& steps) {
        std::vector<std::string> trail;
        for (const auto& step : steps) {
            // Steps are dropped by prefix: "audit account." and "audit strategy.started" entries
            // go, while steps such as "close 7001" or "refresh i1" stay in their order.
            if (!step.starts_with("audit account.") && !step.starts_with("audit strategy.started")) trail.push_back(step);
        }
        return trail;
    }

    std::shared_ptr<Base::ManualTimeProvider> Clock;
    // Separate from Clock, so passing a pause on Clock does not move time for a running strategy,
    // and the host's own waits are not among the waiters that EndPassingPauses looks for.
    std::shared_ptr<Base::ManualTimeProvider> HostClock;
    // Declared before the database and the vault, whose files it holds, so the folder is removed
    // after both are gone.
    Testing::TempDir Folder;
    // The one shared record of order: loggers, row refreshes, audit entries, dialogs and broker
    // closes all add to it.
    Timeline Steps;
    std::shared_ptr<RecordingAuditLog> Audit;
    std::shared_ptr<Testing::ScriptedModalAlerts> Modal;
    std::shared_ptr<App::AppSettingsViewModel> Settings;
    std::shared_ptr<TestPlatformFactory> Factory;
    std::shared_ptr<Engine::StrategyEvents> StrategyEvents;
    std::shared_ptr<RecordingInstanceRows> Rows;
    std::shared_ptr<TimelineLogger> GuardLog;
    // Off the timeline: the closer's retries are seen in the ledger and at the brokers.
    std::shared_ptr<Testing::CapturingLogger> CloserLog =
        std::make_shared<Testing::CapturingLogger>("Norv.Vorerev.App.Services.InstanceLegCloser");
    std::shared_ptr<TimelineLogger> ResumeLog;
    std::shared_ptr<Vorerev::State::StateDb> Db;
    std::shared_ptr<Repos::BrokerAccountsRepository> BrokerAccounts;
    std::shared_ptr<Repos::StrategyInstancesRepository> Instances;
    std::shared_ptr<Repos::ExecutionSetsRepository> Sets;
    std::shared_ptr<Repos::OrdersRepository> Orders;
    std::shared_ptr<Repos::StrategyEventsRepository> Events;
    std::shared_ptr<ProbedInstances> ProbeInstances;
    std::shared_ptr<ProbedSets> ProbeSets;
    std::shared_ptr<ProbedOrders> ProbeOrders;
    std::shared_ptr<ProbedEvents> ProbeEvents;
    std::shared_ptr<Vorerev::Credentials::CredentialVault> Vault;
    std::shared_ptr<Engine::StrategyHost> Host;
    std::shared_ptr<Svc::GlobalSession> Session;
    std::shared_ptr<FakePlatform> A, B;
    std::shared_ptr<Svc::InstanceLegCloser> Closer;
    std::shared_ptr<Svc::InstanceEndGuard> Guard;
    std::shared_ptr<Svc::InstanceResumeCoordinator> Coordinator;
    // Broker answers to closes, by ticket; a hook run on every close.
    std::map<std::string, Abs::CloseOrderResult> BrokerCloses;
    std::function<void(const std::string&)> OnClose;
    std::stop_source Stop;
};

// Runs the End on another thread and lets each pause (a ledger write's, a close's back-off) pass
// on the test clock, so a retry never waits on wall-clock time.
inline GuardedEndOutcome EndPassingPauses(ParkedRig& rig, std::string_view id, std::stop_token token = {}) {
    // The async policy is needed: a deferred task would never report ready, and the loop below
    // would not end. id is just a view, so its text must stay alive until the call returns.
    auto pending = std::async(std::launch::async, [&rig, id, token] { return rig.Guard->End(id, token); });
    while (pending.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        // Time moves only while something waits on the clock, so no pause is passed before it has
        // begun. Each turn advances by one ClosedLegWritePause, and a longer back-off takes
        // several turns.
        if (rig.Clock->WaitersCount() > 0) {
            rig.Clock->Advance(Svc::InstanceLegCloser::ClosedLegWritePause);
        } else {
            std::this_thread::yield();
        }
    }
    // Returns the outcome, or rethrows here what End threw on the other thread.
    return pending.get();
}

} // namespace Norv::ParkedTesting
