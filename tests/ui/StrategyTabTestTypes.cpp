// What the Strategy tab's view tests and gallery pages reach as StrategyTab (import
// Norv.Testing.Strategies): the real tab view model over a list of instance rows the test fills
// and a scripted strategy host, with counters of what reached the resume and end services.
#include "FoundationQmlHost.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/RowListModel.h"
#include "Norv/Vorerev/App/Services/History/IExecutionLogReader.h"
#include "Norv/Vorerev/App/Services/Instances/IStrategyInstancesService.h"
#include "Norv/Vorerev/App/Services/Instances/InstanceLegCloser.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyAccount.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstanceItem.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstanceStateMapper.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstancesService.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/StrategiesIndexViewModel.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/StrategyInstanceViewModel.h"
#include "Norv/Vorerev/State/Repositories/IExecutionSetsRepository.h"
#include "Norv/Vorerev/State/Repositories/IOrdersRepository.h"
#include "Norv/Vorerev/State/Repositories/IStrategyEventsRepository.h"
#include "Norv/Vorerev/State/Repositories/IStrategyInstancesRepository.h"
#include "Norv/Sqlite/SqliteException.h"
#include "Norv/Testing/FakePlatform.h"
#include "Norv/Testing/StrategyTabStandIns.h"
#include "../app/viewmodels/InstanceTestSupport.h"
#include "../engine/HedgingConfigSamples.h"

#ifndef Q_MOC_RUN
#include "Norv/Base/ManualTimeProvider.h"
#endif

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Norv::Testing {

namespace Svc = Norv::Vorerev::App::Services;
namespace Strategies = Norv::Vorerev::App::ViewModels::Strategies;
namespace Repos = Norv::Vorerev::State::Repositories;

class StrategyTabResume final : public Svc::IInstanceResumeCoordinator {
public:
    Svc::InstanceResumeOutcome Resume(std::string_view, std::stop_token) override {
        ++Calls;
        return Svc::InstanceResumeOutcome::Reattached;
    }
    std::atomic<int> Calls{0};
};

class StrategyTabEnd final : public Svc::IInstanceEndGuard {
public:
    Svc::GuardedEndOutcome End(std::string_view, std::stop_token) override {
        ++Calls;
        return Svc::GuardedEndOutcome::EndedNoOpenLegs;
    }
    std::atomic<int> Calls{0};
};

// The ledger's sets of each instance, as the instance view reads them.
class StrategyTabLedger final : public Svc::IExecutionLogReader {
public:
    Svc::ExecutionLogSnapshot Load(const Svc::ExecutionLogQuery& query, std::stop_token) override {
        std::lock_guard lock(m_mutex);
        Svc::ExecutionLogSnapshot snapshot;
        for (const auto& set : m_sets) {
            if (!query.InstanceId || set.Strategy.Id == *query.InstanceId) snapshot.Sets.push_back(set);
        }
        return snapshot;
    }
    void Add(Svc::ExecSetDto set) {
        std::lock_guard lock(m_mutex);
        m_sets.insert(m_sets.begin(), std::move(set));  // newest first
    }

private:
    std::mutex m_mutex;
    std::vector<Svc::ExecSetDto> m_sets;
};

// One tab view model with its stand-in services; made by StrategyTab.create, owned by `owner`.
// The ledger's orders, as the instance view reads its open legs.
class StrategyTabOrders final : public Norv::Vorerev::State::Repositories::IOrdersRepository {
public:
    using OrderRecord = Norv::Vorerev::State::Repositories::OrderRecord;
    void Upsert(const OrderRecord& record, std::stop_token) override {
        std::lock_guard lock(m_mutex);
        m_orders.push_back(record);
    }
    std::optional<OrderRecord> GetById(std::string_view id, std::stop_token) override {
        std::lock_guard lock(m_mutex);
        for (const auto& order : m_orders) {
            if (order.Id == id) return order;
        }
        return std::nullopt;
    }
    std::vector<OrderRecord> ListByExecutionSet(std::string_view id, std::stop_token) override {
        return Where([&](const OrderRecord& order) { return order.ExecutionSetId == id; });
    }
    std::vector<OrderRecord> ListByInstance(std::string_view id, std::stop_token) override {
        return Where([&](const OrderRecord& order) { return order.StrategyInstanceId == id; });
    }
    std::vector<OrderRecord> ListOpenByAccount(const Norv::Vorerev::Core::AccountId& account, std::stop_token) override {
        return Where([&](const OrderRecord& order) { return order.AccountId == account; });
    }

private:
    template<class Keep>
    std::vector<OrderRecord> Where(Keep keep) {
        std::lock_guard lock(m_mutex);
        std::vector<OrderRecord> found;
        for (const auto& order : m_orders) {
            if (keep(order)) found.push_back(order);
        }
        return found;
    }
    std::mutex m_mutex;
    std::vector<OrderRecord> m_orders;
};

// The rest of the ledger the leg closer reads, as an empty one answers: no instance row (one
// close try, as without a limit) and no set to book; what it appends is kept nowhere.
class StrategyTabEmptyInstances final : public Repos::IStrategyInstancesRepository {
public:
    void Insert(const Repos::StrategyInstanceRecord&, std::stop_token) override {}
    void UpdateStatus(std::string_view, std::string_view, Norv::Base::Instant, std::optional<Norv::Base::Instant>,
                      std::optional<Norv::Base::Instant>, std::optional<std::string>, std::stop_token) override {}
    void UpdateLayeredState(std::string_view, std::string_view, Norv::Base::Instant, std::optional<Norv::Base::Instant>,
                            std::optional<Norv::Base::Instant>, std::optional<std::string>, std::stop_token) override {}
    std::optional<Repos::StrategyInstanceRecord> GetById(std::string_view, std::stop_token) override { return std::nullopt; }
    std::vector<Repos::StrategyInstanceRecord> ListActive(std::stop_token) override { return {}; }
    std::optional<std::string> GetMaxIdMatching(std::string_view, std::stop_token) override { return std::nullopt; }
    std::vector<Repos::StrategyInstanceRecord> ListRecent(int, std::stop_token) override { return {}; }
};
class StrategyTabEmptySets final : public Repos::IExecutionSetsRepository {
public:
    void Insert(const Repos::ExecutionSetRecord&, std::stop_token) override {}
    void Update(const Repos::ExecutionSetRecord&, std::stop_token) override {}
    std::optional<Repos::ExecutionSetRecord> GetById(std::string_view, std::stop_token) override { return std::nullopt; }
    std::vector<Repos::ExecutionSetRecord> ListByInstance(std::string_view, std::stop_token) override { return {}; }
    std::optional<Repos::ExecutionSetRecord> GetActiveByInstance(std::string_view, std::stop_token) override {
        return std::nullopt;
    }
};
class StrategyTabEmptyEvents final : public Repos::IStrategyEventsRepository {
public:
    Repos::StrategyEventRecord Append(const Repos::StrategyEventAppend&, std::stop_token) override { return {}; }
    std::vector<Repos::StrategyEventRecord> ListByExecutionSet(std::string_view, std::stop_token) override { return {}; }
};

class StrategyTabFixture final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* model READ Model CONSTANT)
public:
    StrategyTabFixture(Norv::Vorerev::App::AppSettingsViewModel* settings, QObject* owner, bool withOrders = false)
        : QObject(owner) {
        Strategies::StrategiesIndexViewModel::Dependencies deps;
        deps.Session = m_session;
        deps.Instances = m_service;
        deps.ResumeCoordinator = m_resume;
        deps.EndGuard = m_end;
        deps.Time = m_clock;
        deps.UiPost = std::make_shared<Norv::Vorerev::App::QtUiPost>(this);
        deps.Ledger = m_ledger;
        if (withOrders) {
            deps.Orders = m_orders;
            deps.LegCloser = std::make_shared<Norv::Vorerev::App::Services::InstanceLegCloser>(
                std::make_shared<StrategyTabEmptyInstances>(), std::make_shared<StrategyTabEmptySets>(), m_orders,
                std::make_shared<StrategyTabEmptyEvents>(), m_session, m_clock, Norv::Base::NullLogger());
        }
        m_model = new Strategies::StrategiesIndexViewModel(settings, deps, this);
        // Set once, before any load can run: failLoads only changes the count.
        m_service->OnInitialize = [failures = m_failures] {
            if (failures->fetch_sub(1) > 0) throw Norv::Sqlite::SqliteException(11, "database disk image is malformed");
        };
    }

    QObject* Model() const { return m_model; }

    // A row as the service builds it. States: 0 waiting, 1 hedging, 2 needs attention, 3 ended;
    // an ended row carries a stored configuration when `withConfig`.
    Q_INVOKABLE QObject* addRow(const QString& id, int state, bool withConfig = false) {
        auto* row = new Svc::StrategyInstanceItem(this);
        row->SetId(id);
        row->SetTypeCode(QStringLiteral("multi_account_hedge_arbitrage"));
        row->SetName(QStringLiteral("Hedging strategy"));
        row->SetLabel(QStringLiteral("Gold pair ") + id);
        row->SetSymbol(QStringLiteral("XAUUSD"));
        row->SetStartedAt(QStringLiteral("2026-03-02 09:00:00"));
        row->SetStartedAtUtc(m_clock->GetUtcNow());
        if (withConfig) {
            row->SetConfig(std::make_shared<const Norv::Vorerev::Engine::HedgingConfig>(
                Norv::Vorerev::Engine::Testing::SampleConfig()));
        }
        std::vector<Svc::StrategyAccount*> chips;
        for (int leg = 1; leg <= 2; ++leg) {
            auto* account = new Svc::StrategyAccount();
            account->SetAccountId(QStringLiteral("acc-%1").arg(leg));
            account->SetLeg(leg);
            chips.push_back(account);
        }
        row->SetAccounts(chips);
        // As the service lists a row whose orders it read: nothing booked yet.
        row->SetRealizedPnl(Norv::Vorerev::App::Figure::Known(Norv::Base::Decimal()));
        row->SetState(static_cast<Svc::StrategyInstanceState>(state));
        if (state == 3) row->SetEndedAt(QStringLiteral("2026-03-02 10:00:00"));
        row->SetSettings(m_model->Settings());
        m_service->Instances()->Append(row);
        return row;
    }
    Q_INVOKABLE void setState(const QString& id, int state) {
        if (auto* row = m_model->FindRow(id)) {
            row->SetState(static_cast<Svc::StrategyInstanceState>(state));
            m_service->Announce(id);
        }
    }
    Q_INVOKABLE void setCanResume(const QString& id, bool value) {
        if (auto* row = m_model->FindRow(id)) row->SetCanResume(value);
    }
    // A hosted run paused with legs open, mapped as the service maps it (legs before the pause).
    Q_INVOKABLE void pauseWithOpenLegs(const QString& id) {
        if (auto* row = m_model->FindRow(id)) {
            Svc::StrategyInstancesService::ApplyMapping(
                *row, Norv::Vorerev::Engine::StrategyInstanceStatus::Paused,
                Svc::StrategyInstanceStateMapper::ExposureFirst(
                    Svc::StrategyInstanceStateMapper::Map(Norv::Vorerev::Engine::StrategyInstanceStatus::Paused), true));
            m_service->Announce(id);
        }
    }
    // A hosted run whose set the engine left to the user, mapped as the service maps it.
    Q_INVOKABLE void leaveToUser(const QString& id) {
        if (auto* row = m_model->FindRow(id)) {
            Svc::StrategyInstancesService::ApplyMapping(
                *row, Norv::Vorerev::Engine::StrategyInstanceStatus::Hedging,
                Svc::StrategyInstanceStateMapper::MapLayered("Live", "Hedging", std::nullopt, true, true, true, true,
                                                             true));
            m_service->Announce(id);
        }
    }
    // Open legs no engine drives (a detached or restarted instance): the row the service parks.
    Q_INVOKABLE void setParked(const QString& id, bool value) {
        if (auto* row = m_model->FindRow(id)) {
            row->SetIsParked(value);
            row->SetNeedsAttention(value);
            m_service->Announce(id);
        }
    }
    // What the service reads back after a restart while the instance waited for its entry: a
    // record live in the ledger, no engine, nothing open, mapped as the service maps it.
    Q_INVOKABLE void readBackWaiting(const QString& id, bool legsConnected) {
        auto* row = m_model->FindRow(id);
        if (!row) return;
        const auto mapping = Svc::StrategyInstanceStateMapper::MapLayered("Live", "WaitingEntry", std::nullopt, false,
                                                                          true, legsConnected, false, false);
        row->SetDetailedStatus(Norv::Vorerev::Engine::StrategyInstanceStatus::WaitingEntry);
        row->SetState(mapping.State);
        row->SetSubLabel(mapping.Label);
        row->SetIsParked(mapping.IsParked);
        row->SetNeedsAttention(mapping.NeedsAttention);
        row->SetCanResume(mapping.CanResume);
        row->SetIsEndedNoPosition(mapping.IsEndedNoPosition);
        m_service->Announce(id);
    }
    Q_INVOKABLE void setRecoverable(const QString& id, bool value) {
        if (auto* row = m_model->FindRow(id)) row->SetIsEndedRecoverable(value);
    }
    // The host runs that instance in the given engine status ("" for none).
    Q_INVOKABLE void host(const QString& id, int status) {
        m_session->Host->Hold(id.isEmpty() ? std::nullopt : std::optional<std::string>(id.toStdString()),
                              static_cast<Norv::Vorerev::Engine::StrategyInstanceStatus>(status));
        m_model->RefreshDerivedFromSource();
    }
    // `count` closed sets of the instance in the ledger, numbered from 1 as the engine numbers
    // them ("<instance>-set-<n>"), a minute apart, each with its A and B legs. Before the
    // instance is opened: the view reads the ledger as it opens.
    Q_INVOKABLE void addSets(const QString& instanceId, int count) {
        using Norv::Base::Decimal;
        const std::string id = instanceId.toStdString();
        for (int n = 1; n <= count; ++n) {
            Svc::ExecSetDto set;
            set.Pnl = Norv::Vorerev::App::Figure::Known(Decimal());
            set.Id = id + "-set-" + std::to_string(n);
            set.Strategy = {id, "Gold pair " + id, "multi_account_hedge_arbitrage"};
            set.Created = m_clock->GetUtcNow() - Norv::Base::TimeSpan::FromMinutes(count - n + 1);
            set.Symbols = {"XAUUSD"};
            set.Status = Svc::ExecSetStatus::Completed;
            set.LedgerStatus = "Closed";
            set.LatencyMs = 96;
            for (int leg = 1; leg <= 2; ++leg) {
                Svc::ExecAccountRef account{"acc-" + std::to_string(leg), leg == 1 ? "Northwind Markets" : "Harbor FX",
                                            "MT4", leg == 1 ? "#2563EB" : "#0E9F6E", std::to_string(5512090 + leg),
                                            leg == 1 ? "Northwind-Live3" : "HarborFX-Real2"};
                Svc::ExecOrderDto order;
                order.Ticket = std::to_string(82749300 + 2 * n + leg);
                order.SetAccount(account);
                order.Role = leg == 1 ? Norv::Vorerev::App::LegRole::LegA : Norv::Vorerev::App::LegRole::LegB;
                order.Symbol = "XAUUSD";
                order.Side = leg == 1 ? Svc::ExecSide::Buy : Svc::ExecSide::Sell;
                order.Lot = Decimal::Parse("0.10");
                order.Px = Decimal::Parse(leg == 1 ? "2351.42" : "2353.87");
                order.ReqMs = 12;
                order.FillMs = 84 + leg;
                order.Slip = Decimal::Parse("0.02");
                order.HasSlippage = true;
                order.Pnl = Norv::Vorerev::App::Figure::Known(Decimal::Parse(leg == 1 ? "-1204.50" : "1216.75"));
                order.Status = Norv::Vorerev::Engine::OrderStatus::Closed;
                order.SetId = set.Id;
                order.Strategy = set.Strategy;
                order.Created = set.Created;
                // Confirmed, as every filled leg the reader gives: the set's latency is read.
                order.OpenConfirmedAt = set.Created + Norv::Base::TimeSpan::FromMilliseconds(*order.FillMs);
                set.Pnl = Norv::Vorerev::App::Figure::Known(set.Pnl.ValueOr(Decimal()) + *order.Pnl.Value());
                set.Accounts.push_back(account);
                set.Legs.push_back(std::move(order));
            }
            m_ledger->Add(std::move(set));
        }
    }
    // The instance's set open in the ledger, both legs filled (a tab made with orders). Before
    // the instance is opened.
    // With a status and the broker's words: both legs stand so (a refused close: "CloseFailed").
    // With one open leg, B is closed with its figures (A left alone, un-hedged).
    Q_INVOKABLE void addOpenSet(const QString& instanceId, const QString& status = QStringLiteral("Opened"),
                                const QString& failure = QString(), int openLegs = 2) {
        using Norv::Base::Decimal;
        const std::string id = instanceId.toStdString();
        for (int leg = 1; leg <= 2; ++leg) {
            Norv::Vorerev::State::Repositories::OrderRecord order;
            order.Id = id + "-open-" + std::to_string(leg);
            order.ExecutionSetId = id + "-set-open";
            order.StrategyInstanceId = id;
            order.AccountId = Norv::Vorerev::Core::AccountId("acc-" + std::to_string(leg));
            order.Role = leg == 1 ? "A" : "B";
            order.PlatformOrderId = std::to_string(82749400 + leg);
            order.Symbol = Norv::Vorerev::Core::Symbol("XAUUSD");
            order.Side = leg == 1 ? "Buy" : "Sell";
            order.RequestedVolume = Decimal::Parse("0.10");
            order.FilledVolume = order.RequestedVolume;
            order.RequestedPrice = Decimal::Parse(leg == 1 ? "2351.40" : "2353.90");
            order.FilledPrice = Decimal::Parse(leg == 1 ? "2351.42" : "2353.87");
            order.Status = status.toStdString();
            if (!failure.isEmpty()) order.FailureMessage = failure.toStdString();
            order.CreatedAt = order.UpdatedAt = m_clock->GetUtcNow() - Norv::Base::TimeSpan::FromMinutes(3);
            order.OpenedAt = order.CreatedAt;
            if (leg > openLegs) {
                order.Status = "Closed";
                order.FailureMessage.reset();
                order.ClosePrice = Decimal::Parse("2349.10");
                order.Profit = Decimal::Parse("47.70");
                order.ClosedAt = m_clock->GetUtcNow() - Norv::Base::TimeSpan::FromMinutes(1);
            }
            m_orders->Upsert(order, {});
        }
    }
    // The closes sent to a leg's broker (connectBrokers).
    Q_INVOKABLE int closeRequests(int leg) const {
        const auto found = m_session->Platforms.find("acc-" + std::to_string(leg));
        if (found == m_session->Platforms.end()) return 0;
        return static_cast<int>(std::static_pointer_cast<Norv::Testing::FakePlatform>(found->second)->CloseRequests().size());
    }
    // The engine's figures for the open set's legs (addOpenSet): A's and B's broker profit.
    Q_INVOKABLE void readLiveProfits(const QString& profitA, const QString& profitB) {
        Norv::Vorerev::Engine::LiveLegProfits profits;
        profits[Norv::Vorerev::Core::AccountTicket("acc-1", "82749401")] = Norv::Base::Decimal::Parse(profitA.toStdString());
        profits[Norv::Vorerev::Core::AccountTicket("acc-2", "82749402")] = Norv::Base::Decimal::Parse(profitB.toStdString());
        m_session->Host->SetLiveLegProfits(std::move(profits));
    }
    // Both legs' accounts connected, listing no orders yet. Before the instance is opened: the
    // session's accounts are read from the view model's workers.
    Q_INVOKABLE void connectBrokers() {
        for (int leg = 1; leg <= 2; ++leg) {
            const std::string account = "acc-" + std::to_string(leg);
            m_session->Platforms[account] = std::make_shared<Norv::Testing::FakePlatform>(
                Norv::Vorerev::Core::AccountId(account),
                Norv::Vorerev::Platforms::Abstractions::PlatformConnectionState::Connected, m_clock);
        }
    }
    // Both brokers value a position as its price move times its lots times `unitsPerLot`, as a
    // broker's own rule does (connectBrokers).
    Q_INVOKABLE void valueAtQuotes(int unitsPerLot) {
        using Norv::Vorerev::Platforms::Abstractions::OrderSide;
        for (int leg = 1; leg <= 2; ++leg) {
            auto platform = std::static_pointer_cast<Norv::Testing::FakePlatform>(
                m_session->Platforms.at("acc-" + std::to_string(leg)));
            platform->SetProfitCalculator([unitsPerLot](const Norv::Testing::ProfitQuery& query) {
                const Norv::Base::Decimal move = query.Side == OrderSide::Buy ? query.CurrentPrice - query.OpenPrice
                                                                                 : query.OpenPrice - query.CurrentPrice;
                return std::optional(move * query.Volume * Norv::Base::Decimal(unitsPerLot));
            });
        }
    }
    // The brokers list the open set's legs (addOpenSet) with these profits (connectBrokers).
    Q_INVOKABLE void readBrokerProfits(const QString& profitA, const QString& profitB) {
        for (int leg = 1; leg <= 2; ++leg) {
            Norv::Vorerev::Platforms::Abstractions::PlatformOrderSnapshot order;
            order.OrderId = Norv::Vorerev::Core::OrderId(std::to_string(82749400 + leg));
            order.Symbol = Norv::Vorerev::Core::Symbol("XAUUSD");
            order.Side = leg == 1 ? Norv::Vorerev::Platforms::Abstractions::OrderSide::Buy
                                  : Norv::Vorerev::Platforms::Abstractions::OrderSide::Sell;
            order.Volume = Norv::Base::Decimal::Parse("0.10");
            order.Profit = Norv::Base::Decimal::Parse((leg == 1 ? profitA : profitB).toStdString());
            auto platform = std::static_pointer_cast<Norv::Testing::FakePlatform>(
                m_session->Platforms.at("acc-" + std::to_string(leg)));
            platform->SetOpenOrders({order});
        }
    }
    // The next `count` loads of the instances fail as a damaged ledger does.
    Q_INVOKABLE void failLoads(int count) {
        m_failures->store(count);
    }
    // Loads the instances, as the shell does once the tab exists.
    Q_INVOKABLE void load() { [[maybe_unused]] auto load = m_model->InitializeAsync(); }
    Q_INVOKABLE void openInstance(const QString& id) { m_model->OpenInstance(id); }
    // A quote of one leg of the open instance, read now on the tab's clock.
    Q_INVOKABLE void tick(int leg, const QString& bid, const QString& ask) {
        if (auto* vm = m_model->ActiveInstance()) {
            vm->OnLegTick(leg, Norv::Base::Decimal::Parse(bid.toStdString()),
                          Norv::Base::Decimal::Parse(ask.toStdString()), m_clock->GetUtcNow());
        }
    }
    // Moves the tab's clock on; its timers fire as they come due.
    Q_INVOKABLE void advance(int milliseconds) { m_clock->Advance(Norv::Base::TimeSpan::FromMilliseconds(milliseconds)); }
    Q_INVOKABLE void closeInstance() { m_model->CloseInstance(); }
    Q_INVOKABLE int pauses() const { return m_session->Host->Pauses; }
    Q_INVOKABLE int stops() const { return m_session->StopCalls; }
    Q_INVOKABLE int resumes() const { return m_resume->Calls; }
    Q_INVOKABLE int ends() const { return m_end->Calls; }

private:
    std::shared_ptr<Norv::Base::ManualTimeProvider> m_clock =
        std::make_shared<Norv::Base::ManualTimeProvider>(Norv::Base::Instant::FromUtc(2026, 3, 2, 9, 0, 0));
    std::shared_ptr<Norv::Testing::Instance::ScriptedSession> m_session =
        std::make_shared<Norv::Testing::Instance::ScriptedSession>();
    std::shared_ptr<ListedInstances> m_service = std::make_shared<ListedInstances>();
    std::shared_ptr<StrategyTabResume> m_resume = std::make_shared<StrategyTabResume>();
    std::shared_ptr<StrategyTabEnd> m_end = std::make_shared<StrategyTabEnd>();
    std::shared_ptr<StrategyTabLedger> m_ledger = std::make_shared<StrategyTabLedger>();
    std::shared_ptr<StrategyTabOrders> m_orders = std::make_shared<StrategyTabOrders>();
    std::shared_ptr<std::atomic<int>> m_failures = std::make_shared<std::atomic<int>>(0);
    Strategies::StrategiesIndexViewModel* m_model = nullptr;
};

class StrategyTab final : public QObject {
    Q_OBJECT
public:
    explicit StrategyTab(QQmlEngine* engine) : m_engine(engine) {}

    // A tab view model over the engine's settings object, so language switches reach it. Its
    // first load starts at once, as when the shell first shows the tab; it answers on the event
    // loop (the list reads HasInstances or HasNoInstances then).
    Q_INVOKABLE QObject* create(QObject* owner) const {
        auto* fixture = Make(owner);
        fixture->load();
        return fixture;
    }
    // The same before its first load: the list is not read until load().
    Q_INVOKABLE QObject* createUnread(QObject* owner) const { return Make(owner); }
    // As create, and the instance view also reads open legs from the ledger's orders.
    Q_INVOKABLE QObject* createWithOrders(QObject* owner) const {
        auto* fixture = Make(owner, true);
        fixture->load();
        return fixture;
    }

private:
    StrategyTabFixture* Make(QObject* owner, bool withOrders = false) const {
        return new StrategyTabFixture(Norv::Vorerev::App::FoundationQmlHost::InstalledSettings(m_engine), owner,
                                      withOrders);
    }

    QPointer<QQmlEngine> m_engine;
};

} // namespace Norv::Testing

namespace {

void RegisterStrategyTabTestTypes() {
    qmlRegisterSingletonType<Norv::Testing::StrategyTab>(
        "Norv.Testing.Strategies", 1, 0, "StrategyTab",
        [](QQmlEngine* engine, QJSEngine*) -> QObject* { return new Norv::Testing::StrategyTab(engine); });
}
Q_CONSTRUCTOR_FUNCTION(RegisterStrategyTabTestTypes)

} // namespace

#include "StrategyTabTestTypes.moc"
