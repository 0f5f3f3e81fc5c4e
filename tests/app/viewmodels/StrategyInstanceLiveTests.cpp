// The instance screen's view model over what really runs: the local trading session binds two
// accounts on the simulated broker, the strategy host trades them and the strategy-instance
// service gives the row.

#include "../../engine/HedgingConfigSamples.h"
#include "../services/SessionTestSupport.h"
#include "HistoryTestSupport.h"
#include "HomeTestSupport.h"
#include "SimulatedSessionSupport.h"

#include "Norv/Sqlite/SqliteException.h"
#include "Norv/Testing/SimulatedBroker.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/AsyncRelayCommand.h"
#include "Norv/Vorerev/App/RelayCommand.h"
#include "Norv/Vorerev/App/Services/Instances/InstanceLegCloser.h"
#include "Norv/Vorerev/App/Services/History/ExecSetRow.h"
#include "Norv/Vorerev/App/Services/History/ExecutionLogReader.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstancesService.h"
#include "Norv/Vorerev/App/Services/ToastService.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/PositionRow.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/PreCheckItem.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/QuoteRow.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/StrategyInstanceViewModel.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfigJson.h"

#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace {

using namespace Norv::SessionTesting;
using Norv::Testing::ManualUiQueue;
using Norv::Testing::SimulatedBroker;
using Norv::Testing::Home::PumpUntil;
using Norv::Vorerev::App::AppLanguage;
using Norv::Vorerev::App::AppSettingsViewModel;
using Norv::Vorerev::App::AsyncRelayCommand;
using Norv::Vorerev::App::ViewModels::Strategies::PositionRow;
using Norv::Vorerev::App::ViewModels::Strategies::QuoteRow;
using Norv::Vorerev::App::ViewModels::Strategies::StrategyInstanceViewModel;
using Engine::StrategyInstanceStatus;
using Engine::Testing::D;
using Norv::Vorerev::App::Figure;

Figure K(const char* text) { return Figure::Known(D(text)); }

// The orders store over the real one: while `Damaged`, every read fails as SQLite reports a
// damaged page.
class DamageableOrders final : public Repos::IOrdersRepository {
public:
    explicit DamageableOrders(std::shared_ptr<Repos::IOrdersRepository> real) : m_real(std::move(real)) {}
    void Upsert(const Repos::OrderRecord& record, std::stop_token token) override { m_real->Upsert(record, token); }
    std::optional<Repos::OrderRecord> GetById(std::string_view id, std::stop_token token) override {
        Check();
        return m_real->GetById(id, token);
    }
    std::vector<Repos::OrderRecord> ListByExecutionSet(std::string_view id, std::stop_token token) override {
        Check();
        return m_real->ListByExecutionSet(id, token);
    }
    std::vector<Repos::OrderRecord> ListByInstance(std::string_view id, std::stop_token token) override {
        Check();
        return m_real->ListByInstance(id, token);
    }
    std::vector<Repos::OrderRecord> ListOpenByAccount(const AccountId& account, std::stop_token token) override {
        Check();
        return m_real->ListOpenByAccount(account, token);
    }

    std::atomic<bool> Damaged{false};

private:
    void Check() const {
        if (Damaged) throw Norv::Sqlite::SqliteException(11, "database disk image is malformed");
    }
    std::shared_ptr<Repos::IOrdersRepository> m_real;
};

class InstanceLiveTest : public ::testing::Test {
protected:
    InstanceLiveTest() : m_broker(m_rig.HostClock) {
        m_settings.SetLanguage(AppLanguage::English);
        m_session = OpenTwoAccountSession(m_rig, m_broker);
        m_instances = OpenInstancesService(m_rig, m_session, m_ui);
        m_toastSubscription =
            m_toasts->Messages().Subscribe([this](const Svc::ToastMessage& message) {
                m_toastTexts.push_back(message.Body);
                m_toastKinds.push_back(message.Severity);
            });
    }
    ~InstanceLiveTest() override {
        if (m_model) QCoro::waitFor(m_model->DisposeAsync());
        m_model.reset();
        Norv::Testing::Home::FinishOffThreadWork(m_ui.get());
        m_toastSubscription.Dispose();
        m_instances->Dispose();
        m_ui->Drain();
        m_session->Dispose();
    }

    bool Until(const std::function<bool()>& condition) {
        return PumpUntil(m_ui.get(), [&] {
            m_rig.HostClock->Advance(TimeSpan::FromMilliseconds(50));
            return condition();
        });
    }
    // For the wait on what a quote starts: a held clock keeps the quote fresh, however long the
    // strategy's thread takes to get to it (a live feed would have quoted again by then).
    bool HeldUntil(const std::function<bool()>& condition) { return PumpUntil(m_ui.get(), condition); }
    void Run(Norv::Vorerev::App::CommandBase* command, QVariant parameter = {}) {
        auto run = Norv::Testing::ViewModels::Start(static_cast<AsyncRelayCommand*>(command)->ExecuteAsync(parameter));
        ASSERT_TRUE(Until([&] { return run.Result->Done; }));
        ASSERT_FALSE(run.Result->Error);
    }
    using ConfigTweak = std::function<void(Engine::HedgingConfig&)>;
    std::string Start(const ConfigTweak& tweak = {}) {
        // More sets than the test opens: after its close the instance cools down and stays.
        return StartSampleOnBothAccounts(*m_session, [&](Engine::HedgingConfig& config) {
            config.Execution = Engine::ExecutionConfig{Engine::ExecutionMode::FixedCount, 3, 60};
            if (tweak) tweak(config);
        });
    }
    Svc::StrategyInstanceItem* RowOf(const std::string& id) {
        for (QObject* object : m_instances->Instances()->Rows()) {
            auto* row = static_cast<Svc::StrategyInstanceItem*>(object);
            if (row->Id().toStdString() == id) return row;
        }
        return nullptr;
    }
    StrategyInstanceViewModel& Open(Svc::StrategyInstanceItem* row) {
        StrategyInstanceViewModel::Dependencies deps;
        deps.Session = m_session;
        deps.Time = m_rig.Clock;
        deps.Toasts = m_toasts;
        deps.UiPost = m_ui;
        deps.Ledger = std::make_shared<Svc::ExecutionLogReader>(
            m_rig.RealAccounts, m_rig.Instances, std::make_shared<Repos::ExecutionSetsRepository>(m_rig.Db), m_rig.Orders,
            std::make_shared<Repos::StrategyEventsRepository>(m_rig.Db));
        deps.Orders = m_orders;
        deps.Events = std::make_shared<Repos::StrategyEventsRepository>(m_rig.Db);
        deps.ResumeInstance = m_resumeInstance;
        deps.EndInstance = m_endInstance;
        deps.LegCloser = std::make_shared<Svc::InstanceLegCloser>(
            m_rig.Instances, std::make_shared<Repos::ExecutionSetsRepository>(m_rig.Db), m_orders,
            std::make_shared<Repos::StrategyEventsRepository>(m_rig.Db), m_session, m_rig.Clock,
            Norv::Base::NullLogger());
        m_model = std::make_unique<StrategyInstanceViewModel>(row, &m_settings, deps);
        return *m_model;
    }
    void Quote(const char* aBid, const char* aAsk, const char* bBid, const char* bAsk) {
        m_broker.SetQuote(AccountId("acc-a"), Norv::Vorerev::Core::Symbol("XAUUSD"), D(aBid), D(aAsk));
        m_broker.SetQuote(AccountId("acc-b"), Norv::Vorerev::Core::Symbol("XAUUSD.m"), D(bBid), D(bAsk));
    }

    // Starts an instance and opens its screen once it waits for an entry, its feeds subscribed.
    StrategyInstanceViewModel& OpenWaiting(const ConfigTweak& tweak = {}) {
        const auto id = Start(tweak);
        EXPECT_TRUE(Until([&] { return RowOf(id) != nullptr; }));
        EXPECT_TRUE(Until([&] { return m_rig.Host->CurrentStatus() == StrategyInstanceStatus::WaitingEntry; }));
        auto& vm = Open(RowOf(id));
        QSignalSpy ready(&vm, &StrategyInstanceViewModel::FeedsReady);
        EXPECT_TRUE(Until([&] { return ready.count() > 0; }));
        return vm;
    }

    // Starts an instance, opens its screen and lets it open one set that the broker fills.
    StrategyInstanceViewModel& OpenHedged(const ConfigTweak& tweak = {}) {
        auto& vm = OpenWaiting(tweak);
        Quote("1999.90", "2000.00", "2000.50", "2000.60");
        EXPECT_TRUE(HeldUntil([&] {
            return m_broker.PendingTickets(AccountId("acc-a")).size() == 1 &&
                   m_broker.PendingTickets(AccountId("acc-b")).size() == 1;
        }));
        m_broker.FillPending();
        EXPECT_TRUE(Until([&] { return vm.IsHedging() && FilledRows(vm) == 2; }));
        // The screen shows the set hedged from its legs as the ledger holds them, which can be
        // before the engine has taken both fills: a pause or a close sent then meets it Opening
        // (a pause is held over, the status unchanged).
        EXPECT_TRUE(Until([&] { return m_rig.Host->CurrentStatus() == StrategyInstanceStatus::Hedging; }));
        return vm;
    }
    // Rows read with their fills: a row can be closable at its broker by its ticket before the
    // ledger read that carries its fill price.
    static int FilledRows(const StrategyInstanceViewModel& vm) {
        int filled = 0;
        for (QObject* object : vm.Positions()->Rows()) {
            const auto* row = static_cast<PositionRow*>(object);
            filled += row->CanCloseAtBroker() && row->HasFill() ? 1 : 0;
        }
        return filled;
    }
    static PositionRow* PositionOf(const StrategyInstanceViewModel& vm, bool legA) {
        for (QObject* object : vm.Positions()->Rows()) {
            auto* row = static_cast<PositionRow*>(object);
            if (row->IsLegA() == legA) return row;
        }
        return nullptr;
    }
    // What a filled leg shows where its figure is not the valuation of the price beside it, as
    // old as that price (a price beside no figure is not either); nothing where it is, or where
    // no price is shown. Each leg holds 10 units, long marked at the bid, short at the ask.
    static std::optional<std::string> FigureNotOfPrice(const PositionRow& row) {
        const auto price = row.CurrentPrice();
        if (!price.IsKnown()) return std::nullopt;
        const auto pnl = row.Pnl();
        const auto worth = (*price.Value() - *row.FillPrice()) * D(row.IsLong() ? "10" : "-10");
        if (pnl.IsKnown() && *pnl.Value() == worth && pnl.ReadAt() == price.ReadAt()) return std::nullopt;
        return std::string(row.IsLegA() ? "A: " : "B: ") + (pnl.IsKnown() ? pnl.Value()->ToString() : "no figure") +
               " beside " + price.Value()->ToString();
    }
    // The ledger's record of a row's order.
    std::optional<Repos::OrderRecord> Ledger(const StrategyInstanceViewModel& vm, const PositionRow* row) {
        const int index = vm.Positions()->IndexOf(row);
        if (index < 0) return std::nullopt;
        return m_rig.Orders->GetById(vm.PositionOrderIds()[static_cast<std::size_t>(index)]);
    }
    // Two presses a second apart, as a user confirms; returns the toasts the close showed.
    std::vector<QString> Close(StrategyInstanceViewModel& vm, PositionRow* row) {
        const std::size_t before = m_toastTexts.size();
        Run(vm.ClosePositionCommand(), QVariant::fromValue<QObject*>(row));
        EXPECT_TRUE(row->IsCloseArmed());
        m_rig.Clock->Advance(TimeSpan::FromSeconds(1));
        QSignalSpy finished(&vm, &StrategyInstanceViewModel::PositionCloseFinished);
        Run(vm.ClosePositionCommand(), QVariant::fromValue<QObject*>(row));
        EXPECT_TRUE(Until([&] { return finished.count() > 0; }));
        return {m_toastTexts.begin() + static_cast<std::ptrdiff_t>(before), m_toastTexts.end()};
    }
    // Waits for the reload a change started.
    void Reloaded(StrategyInstanceViewModel& vm) {
        QSignalSpy reloaded(&vm, &StrategyInstanceViewModel::LedgerReloaded);
        vm.ReloadLedger();
        EXPECT_TRUE(Until([&] { return reloaded.count() > 0; }));
    }

    SessionRig m_rig;
    SimulatedBroker m_broker;
    std::shared_ptr<Svc::GlobalSession> m_session;
    std::shared_ptr<ManualUiQueue> m_ui = std::make_shared<ManualUiQueue>();
    std::shared_ptr<Svc::StrategyInstancesService> m_instances;
    std::shared_ptr<Svc::ToastService> m_toasts = std::make_shared<Svc::ToastService>();
    Norv::Base::Subscription m_toastSubscription;
    std::vector<QString> m_toastTexts;
    std::vector<Norv::Vorerev::App::StatusKind> m_toastKinds;
    AppSettingsViewModel m_settings;
    std::shared_ptr<DamageableOrders> m_orders = std::make_shared<DamageableOrders>(m_rig.Orders);
    std::unique_ptr<StrategyInstanceViewModel> m_model;
    // The instance list's Resume and End, where a test gives them.
    std::unique_ptr<QObject> m_commandsOwner;
    QPointer<Norv::Vorerev::App::CommandBase> m_resumeInstance;
    QPointer<Norv::Vorerev::App::CommandBase> m_endInstance;
};

// The open legs' read fails (a damaged orders page): the legs are not kept, their count and net
// read "—", an armed close is dropped with them, and Retry reads again and shows them. The set
// log, read on its own, keeps what it read.
TEST_F(InstanceLiveTest, AFailedReadOfTheOpenLegsIsShownAsFailedAndRetryShowsThemAgain) {
    auto& vm = OpenHedged();
    ASSERT_EQ(vm.Positions()->Count(), 2);
    ASSERT_FALSE(vm.PositionsReadFailed());
    // The engine values the legs at its first evaluation after the fill, on its own thread: the
    // legs read again below take their figures from it.
    ASSERT_TRUE(Until([&] {
        const auto profits = m_rig.Host->GetCurrentLiveLegProfits();
        return profits && profits->size() == 2;
    }));
    QPointer<PositionRow> armed = PositionOf(vm, true);
    Run(vm.ClosePositionCommand(), QVariant::fromValue<QObject*>(armed.data()));
    ASSERT_TRUE(armed->IsCloseArmed());
    const auto retry = [&] {
        QSignalSpy reloaded(&vm, &StrategyInstanceViewModel::LedgerReloaded);
        ASSERT_TRUE(vm.RetryLedgerReadCommand()->CanExecute(QVariant()));
        vm.RetryLedgerReadCommand()->Execute(QVariant());
        ASSERT_TRUE(Until([&] { return reloaded.count() > 0; }));
    };

    m_orders->Damaged = true;
    QSignalSpy failedChanged(&vm, &StrategyInstanceViewModel::PositionsReadFailedChanged);
    retry();
    EXPECT_TRUE(vm.PositionsReadFailed());
    EXPECT_EQ(failedChanged.count(), 1);
    EXPECT_EQ(vm.PositionsReadState(), Norv::Vorerev::App::LedgerReadState::Failed);
    EXPECT_EQ(vm.Positions()->Count(), 0) << "the legs shown before are not kept";
    EXPECT_TRUE(vm.PositionOrderIds().empty());
    EXPECT_EQ(vm.OpenLegsText(), QStringLiteral("\u2014 legs"));
    EXPECT_FALSE(vm.PositionsNet().IsKnown());
    EXPECT_EQ(vm.PositionsNetText(), QStringLiteral("\u2014"));
    EXPECT_EQ(vm.PositionsNetTone(), Norv::Vorerev::App::FigureTone::Neutral);
    EXPECT_TRUE(vm.ShowPositionsPanel()) << "the failure shows where the legs were";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(armed.isNull()) << "the armed row went with the read";
    EXPECT_FALSE(vm.LedgerReadFailed()) << "the set log read on its own";
    EXPECT_EQ(vm.InstanceExecutionSets()->Count(), 1);

    m_orders->Damaged = false;
    retry();
    EXPECT_FALSE(vm.PositionsReadFailed());
    EXPECT_EQ(failedChanged.count(), 2);
    ASSERT_EQ(vm.Positions()->Count(), 2);
    EXPECT_EQ(vm.OpenLegsText(), "2 legs");
    EXPECT_TRUE(vm.PositionsNet().IsKnown());
    EXPECT_EQ(vm.PositionsNet(), PositionOf(vm, true)->Pnl() + PositionOf(vm, false)->Pnl());
    EXPECT_FALSE(PositionOf(vm, true)->IsCloseArmed());
}

TEST_F(InstanceLiveTest, TheHostedInstanceShowsTheEnginesStateItsQuotesAndChecksAndObeysItsCommands) {
    const auto id = Start();
    ASSERT_TRUE(Until([&] { return RowOf(id) != nullptr; }));
    ASSERT_TRUE(Until([&] { return m_rig.Host->CurrentStatus() == StrategyInstanceStatus::WaitingEntry; }));
    auto& vm = Open(RowOf(id));
    ASSERT_TRUE(Until([&] { return vm.IsWaiting() && vm.CanManualEntryOpen(); }));
    EXPECT_TRUE(vm.PauseCommand()->CanExecute());
    EXPECT_TRUE(vm.StopCommand()->CanExecute());
    EXPECT_FALSE(vm.ForceCloseCommand()->CanExecute()) << "nothing to close while waiting";
    ASSERT_EQ(vm.Quotes()->Count(), 2);
    QSignalSpy ready(&vm, &StrategyInstanceViewModel::FeedsReady);
    ASSERT_TRUE(Until([&] { return ready.count() > 0; }));

    // 10 points for A long / B short: quotes reach the cards and the chart, no entry.
    Quote("1999.90", "2000.00", "2000.10", "2000.20");
    ASSERT_TRUE(Until([&] { return !vm.BasisChartPointsLong().isEmpty(); }));
    const auto* quoteA = static_cast<QuoteRow*>(vm.Quotes()->At(0));
    EXPECT_EQ(quoteA->BidText(), "1999.90");
    EXPECT_EQ(quoteA->SpreadText(), "10p");
    EXPECT_DOUBLE_EQ(vm.BasisChartPointsLong().back(), 10.0);
    EXPECT_DOUBLE_EQ(vm.BasisChartPointsShort().back(), -30.0);
    // The engine's guard report of that evaluation replaces the waiting rows.
    ASSERT_TRUE(Until([&] {
        const auto* first = static_cast<Norv::Vorerev::App::ViewModels::Strategies::PreCheckItem*>(vm.PreChecks()->At(0));
        return first && !first->IsWait();
    }));

    Run(vm.PauseCommand());
    ASSERT_TRUE(Until([&] { return vm.IsPaused(); }));
    EXPECT_EQ(m_rig.Host->CurrentStatus(), StrategyInstanceStatus::Paused);
    Run(vm.PauseCommand());
    ASSERT_TRUE(Until([&] { return !vm.IsPaused(); }));

    // 50 points: the strategy opens a set, the broker fills it, the instance hedges.
    Quote("1999.90", "2000.00", "2000.50", "2000.60");
    ASSERT_TRUE(HeldUntil([&] {
        return m_broker.PendingTickets(AccountId("acc-a")).size() == 1 &&
               m_broker.PendingTickets(AccountId("acc-b")).size() == 1;
    }));
    m_broker.FillPending();
    ASSERT_TRUE(Until([&] { return vm.IsHedging() && vm.ForceCloseCommand()->CanExecute(); }));
    EXPECT_TRUE(vm.ShowPositionsPanel());
    EXPECT_FALSE(vm.CanManualEntryOpen());

    // Force close in two presses: the engine starts closing the set.
    Run(vm.ForceCloseCommand());
    EXPECT_TRUE(vm.ForceCloseArmed());
    m_rig.Clock->Advance(TimeSpan::FromSeconds(1));
    Run(vm.ForceCloseCommand());
    ASSERT_EQ(m_toastTexts.size(), 1U);
    EXPECT_EQ(m_toastTexts[0], "Close request sent to broker.");
    ASSERT_TRUE(Until([&] { return m_rig.Host->CurrentStatus() != StrategyInstanceStatus::Hedging; }));

    m_broker.FillPending();
    ASSERT_TRUE(Until([&] { return vm.StopCommand()->CanExecute(); }));
    Run(vm.StopCommand());
    ASSERT_TRUE(Until([&] { return !m_rig.Host->IsRunning(); }));
    ASSERT_TRUE(Until([&] { return vm.IsEnded(); }));
    EXPECT_FALSE(vm.PauseCommand()->CanExecute());
    EXPECT_FALSE(vm.StopCommand()->CanExecute());
}

// Off screen (another tab, the instance list, a minimised window) the view takes in no quotes,
// chart points or run time: each change would cost the window a frame no one sees. Back on
// screen it shows the newest at once, before the next frame, and follows the quotes again.
TEST_F(InstanceLiveTest, AViewOffScreenChangesNothingAndShowsTheNewestQuotesTheMomentItIsBack) {
    auto& vm = OpenWaiting();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(vm.IsOnScreen());
    Quote("1999.90", "2000.00", "2000.10", "2000.20");
    auto* quoteA = static_cast<QuoteRow*>(vm.Quotes()->At(0));
    ASSERT_TRUE(Until([&] { return quoteA->BidText() == "1999.90"; }));

    QSignalSpy shown(&vm, &StrategyInstanceViewModel::IsOnScreenChanged);
    vm.SetIsOnScreen(false);
    EXPECT_EQ(shown.count(), 1);
    QSignalSpy bids(quoteA, &QuoteRow::BidTextChanged);
    QSignalSpy chart(&vm, &StrategyInstanceViewModel::BasisChartPointsLongChanged);
    QSignalSpy runtime(&vm, &StrategyInstanceViewModel::RuntimeChanged);
    const auto points = vm.BasisChartPointsLong().size();
    for (const auto& [bid, ask] : {std::pair{"1999.80", "1999.90"}, {"1999.70", "1999.80"}, {"1999.60", "1999.70"}}) {
        Quote(bid, ask, "2000.10", "2000.20");
        m_rig.Clock->Advance(TimeSpan::FromSeconds(1));
        m_ui->Drain();
    }
    EXPECT_EQ(bids.count(), 0);
    EXPECT_EQ(chart.count(), 0);
    EXPECT_EQ(runtime.count(), 0) << "the run time rests too";
    EXPECT_EQ(quoteA->BidText(), "1999.90");

    // Back: the newest quote and every point since, at once.
    vm.SetIsOnScreen(true);
    EXPECT_EQ(quoteA->BidText(), "1999.60");
    ASSERT_GT(vm.BasisChartPointsLong().size(), points);
    EXPECT_DOUBLE_EQ(vm.BasisChartPointsLong().back(), 40.0);
    EXPECT_EQ(runtime.count(), 1);
    Quote("1999.50", "1999.60", "2000.10", "2000.20");
    ASSERT_TRUE(Until([&] { return quoteA->BidText() == "1999.50"; }));
}

} // namespace

namespace {

// A's send is held at its broker while B's answer comes back with its ticket: the screen shows B's
// ticket before A's send has returned, on the engine's notice of the stored leg.
TEST_F(InstanceLiveTest, ALegAnsweredWhileTheOtherSendIsHeldShowsItsTicketAtOnce) {
    auto& vm = OpenWaiting();
    auto door = m_broker.Platform(AccountId("acc-a"))->Block(Norv::Testing::FakePlatformOperation::PlaceOrder);
    auto doorB = m_broker.Platform(AccountId("acc-b"))->Block(Norv::Testing::FakePlatformOperation::PlaceOrder);
    Quote("1999.90", "2000.00", "2000.50", "2000.60");
    door->WaitUntilEntered(1);
    doorB->WaitUntilEntered(1);
    // The screen has read the opening set, and is done with what its status change asked, before
    // B's answer comes.
    ASSERT_TRUE(HeldUntil([&] { return vm.PastSets()->Count() == 1; }));
    Norv::Testing::Home::FinishOffThreadWork(m_ui.get());
    m_ui->Drain();
    doorB->Release();
    ASSERT_TRUE(HeldUntil([&] { return m_broker.PendingTickets(AccountId("acc-b")).size() == 1; }));
    const auto ticketB = m_broker.PendingTickets(AccountId("acc-b")).front().ToString();
    // The clock is held and nothing asks for a read: only the engine's notice can show it.
    ASSERT_TRUE(HeldUntil([&] {
        const auto* legB = PositionOf(vm, false);
        return legB != nullptr && legB->TicketText() == QString::fromStdString("#" + ticketB);
    })) << "B's ticket is not shown while A's send is held";
    // No open of the set is confirmed yet: its latency is not read, never "0ms".
    const auto pastMeta = [&] {
        return vm.PastSets()->Count() == 1
                   ? static_cast<Svc::ExecSetRow*>(vm.PastSets()->At(0))->MetaText()
                   : QString();
    };
    EXPECT_TRUE(pastMeta().endsWith(QStringLiteral(" · \u2014"))) << pastMeta().toStdString();
    door->Release();
    ASSERT_TRUE(HeldUntil([&] { return m_broker.PendingTickets(AccountId("acc-a")).size() == 1; }));
    m_broker.FillPending();
    EXPECT_TRUE(Until([&] { return vm.IsHedging() && FilledRows(vm) == 2; }));
    Reloaded(vm);
    EXPECT_TRUE(pastMeta().endsWith(QStringLiteral("ms"))) << "confirmed: " << pastMeta().toStdString();
}

TEST_F(InstanceLiveTest, TheHedgedSetShowsItsLegsFromTheLedgerWithLivePricesAndIsListedInTheSetLogAndPastSets) {
    auto& vm = OpenHedged();
    ASSERT_EQ(vm.Positions()->Count(), 2);
    EXPECT_EQ(vm.OpenLegs(), 2);
    EXPECT_EQ(vm.OpenLegsText(), "2 legs");
    EXPECT_FALSE(vm.HasOrphanLegs()) << "the engine manages these legs";
    auto* legA = PositionOf(vm, true);
    auto* legB = PositionOf(vm, false);
    ASSERT_TRUE(legA && legB);
    EXPECT_TRUE(legA->IsLong());
    EXPECT_FALSE(legB->IsLong());
    EXPECT_EQ(legA->EntryText(), "2000.00") << "A bought at its ask";
    EXPECT_EQ(legB->EntryText(), "2000.50") << "B sold at its bid";
    const auto recordA = Ledger(vm, legA);
    ASSERT_TRUE(recordA && recordA->PlatformOrderId);
    EXPECT_EQ(legA->TicketText(), QString::fromStdString("#" + *recordA->PlatformOrderId));

    // A long leg is worth the bid, a short one the ask (a loss: no exit).
    Quote("1999.50", "1999.60", "2000.70", "2000.80");
    ASSERT_TRUE(Until([&] { return legA->CurrentText() == "1999.50"; }));
    EXPECT_EQ(legB->CurrentText(), "2000.80");

    // Floating profit: the engine's live figure of each leg, summed into the net. A: -0.50, B: -0.30,
    // 10 units each.
    const auto engineNet = [&] {
        Norv::Base::Decimal sum;
        const auto profits = m_rig.Host->GetCurrentLiveLegProfits();
        for (const auto& [ticket, profit] : *profits) sum += profit;
        return sum;
    };
    ASSERT_TRUE(Until([&] { return engineNet() == D("-8"); }));
    Reloaded(vm);
    EXPECT_EQ(vm.PositionsNet(), K("-8"));
    EXPECT_EQ(vm.PositionsNet(), legA->Pnl() + legB->Pnl());
    EXPECT_EQ(vm.PositionsNetText(), "-$8.00");
    EXPECT_FALSE(vm.PositionsNetIsPositive());

    ASSERT_EQ(vm.InstanceExecutionSets()->Count(), 1);
    EXPECT_EQ(vm.InstanceExecutionSetsCountText(), "1 set");
    EXPECT_EQ(vm.InstanceExecutionOrdersCountText(), "2 orders");
    ASSERT_EQ(vm.PastSets()->Count(), 1);
    auto* past = static_cast<Svc::ExecSetRow*>(vm.PastSets()->At(0));
    EXPECT_EQ(past->StatusText(), "running");
    EXPECT_EQ(past, vm.InstanceExecutionSets()->At(0)) << "the rail lists the set log's rows";

    // The selection outlives a reload, which builds new rows.
    vm.SelectPastSetCommand()->Execute(past->Id());
    Reloaded(vm);
    ASSERT_NE(vm.SelectedPastSet(), nullptr);
    EXPECT_EQ(static_cast<Svc::ExecSetRow*>(vm.SelectedPastSet())->Id(), past->Id());
    EXPECT_TRUE(static_cast<Svc::ExecSetRow*>(vm.SelectedPastSet())->IsSelected());

    // Language switch: the count texts follow.
    QSignalSpy sets(&vm, &StrategyInstanceViewModel::InstanceExecutionSetsCountTextChanged);
    QSignalSpy orders(&vm, &StrategyInstanceViewModel::InstanceExecutionOrdersCountTextChanged);
    QSignalSpy checks(&vm, &StrategyInstanceViewModel::PreChecksCountTextChanged);
    QSignalSpy pastCount(&vm, &StrategyInstanceViewModel::PastSetsCountTextChanged);
    m_settings.SetLanguage(AppLanguage::SimplifiedChinese);
    EXPECT_GE(sets.count(), 1);
    EXPECT_GE(orders.count(), 1);
    EXPECT_GE(checks.count(), 1);
    EXPECT_GE(pastCount.count(), 1);
    EXPECT_EQ(vm.InstanceExecutionSetsCountText(), "1 个集合");
    EXPECT_EQ(vm.OpenLegsText(), "2 条腿");
}

// The legs of a hedging set are as old as the quotes their figures were worked out at: while the
// feeds go quiet the legs' profits, their prices and the net turn stale on the screen's beat,
// past the configuration's quote age limit (30 s here, under the link's 45 s) and not at it,
// and the next quotes make them fresh again.
TEST_F(InstanceLiveTest, TheLegsOfAQuietFeedTurnStaleOnTheBeatAndFreshWithTheNextQuotes) {
    auto& vm = OpenHedged([](Engine::HedgingConfig& config) { config.MarketProtection->MaxQuoteAgeMs = 30'000; });
    ASSERT_EQ(vm.StaleQuoteAge(), TimeSpan::FromSeconds(30));
    auto* legA = PositionOf(vm, true);
    auto* legB = PositionOf(vm, false);
    ASSERT_TRUE(legA && legB);
    // The broker's side stamps its quotes on the host's clock, the screen judges them on the
    // application's: both are brought to one time first and then moved together, as the
    // program's one clock moves.
    const auto together = [&](const TimeSpan& by) {
        m_rig.Clock->Advance(by);
        m_rig.HostClock->Advance(by);
    };
    if (m_rig.Clock->GetUtcNow() < m_rig.HostClock->GetUtcNow()) {
        m_rig.Clock->Advance(m_rig.HostClock->GetUtcNow() - m_rig.Clock->GetUtcNow());
    } else {
        m_rig.HostClock->Advance(m_rig.Clock->GetUtcNow() - m_rig.HostClock->GetUtcNow());
    }
    Quote("1999.50", "1999.60", "2000.70", "2000.80");
    ASSERT_TRUE(HeldUntil([&] { return legA->CurrentText() == "1999.50" && legB->CurrentText() == "2000.80"; }));
    ASSERT_TRUE(Until([&] {
        const auto profits = m_rig.Host->GetCurrentLiveLegProfits();
        return profits->size() == 2;
    }));
    Reloaded(vm);
    ASSERT_TRUE(legA->Pnl().IsKnown() && legB->Pnl().IsKnown());
    ASSERT_TRUE(vm.PositionsNet().IsKnown());

    // The quotes carry the time the broker's side stamped them with (the host's clock here).
    ASSERT_TRUE(vm.LastQuote(0) && vm.LastQuote(1));
    ASSERT_EQ(vm.LastQuote(0)->At, vm.LastQuote(1)->At);
    const Norv::Base::Instant quoted = vm.LastQuote(0)->At;
    ASSERT_LE(m_rig.Clock->GetUtcNow(), quoted + TimeSpan::FromSeconds(20));
    struct Step {
        const char* Name;
        TimeSpan Since;
        bool Stale;
        QString Age;
    };
    const std::vector<Step> steps{
        {"fresh", TimeSpan::FromSeconds(20), false, ""},
        {"exactly 30 s", TimeSpan::FromSeconds(30), false, ""},
        {"30.001 s", TimeSpan::FromMilliseconds(30'001), true, "30 s old"},
        {"37 s", TimeSpan::FromSeconds(37), true, "37 s old"},
        {"past the link's 45 s", TimeSpan::FromSeconds(46), true, "46 s old"},
    };
    for (const auto& step : steps) {
        together((quoted + step.Since) - m_rig.Clock->GetUtcNow());
        m_ui->Drain();
        for (auto* leg : {legA, legB}) {
            EXPECT_EQ(leg->IsStale(), step.Stale) << step.Name;
            EXPECT_EQ(leg->AgeText(), step.Age) << step.Name;
        }
        EXPECT_EQ(vm.PositionsNetIsStale(), step.Stale) << step.Name;
        EXPECT_EQ(vm.PositionsNetAgeText(), step.Age) << step.Name;
        EXPECT_EQ(vm.FeedsLive(), !step.Stale) << step.Name;
        EXPECT_TRUE(legA->Pnl().IsKnown()) << step.Name << ": the figure stays, marked";
    }

    // The row's floating figure, the engine's legs summed by the aggregator's tick, is as old as
    // the quotes too: the summary line says so.
    const auto* row = vm.Row();
    EXPECT_TRUE(Until([&] { return row->IsPnlStale(); }));
    EXPECT_TRUE(vm.FloatingPnlSubLine().endsWith(row->PnlAgeText())) << vm.FloatingPnlSubLine().toStdString();

    Quote("1999.60", "1999.70", "2000.60", "2000.70");
    ASSERT_TRUE(Until([&] { return legA->CurrentText() == "1999.60" && legB->CurrentText() == "2000.70"; }));
    EXPECT_FALSE(legA->IsStale());
    EXPECT_FALSE(legB->IsStale());
    EXPECT_FALSE(vm.PositionsNetIsStale());
    EXPECT_TRUE(vm.FeedsLive());
    EXPECT_EQ(vm.FeedsAgeText(), "");
    // The aggregator's next tick takes the fresh figure to the row; the clocks move a little at a
    // time, well inside the stale age.
    int moves = 0;
    EXPECT_TRUE(Until([&] {
        if (moves++ < 40) together(TimeSpan::FromMilliseconds(500));
        return !row->IsPnlStale();
    }));
    EXPECT_FALSE(legA->IsStale()) << "still fresh after the clocks moved";
}

// Two brokers can hand out the same ticket: each leg still shows its own broker's profit, hosted
// (the engine's figures) and unmanaged (the brokers' open orders), and the legs add up to the
// instance's floating figure.
TEST_F(InstanceLiveTest, LegsWithOneTicketOnTwoBrokersEachShowTheirOwnProfit) {
    m_broker.NumberTicketsPerAccount();
    auto& vm = OpenHedged();
    auto* legA = PositionOf(vm, true);
    auto* legB = PositionOf(vm, false);
    ASSERT_TRUE(legA && legB);
    const std::string ticket = Ledger(vm, legA)->PlatformOrderId.value_or("");
    ASSERT_EQ(Ledger(vm, legB)->PlatformOrderId.value_or(""), ticket) << "both brokers number from one start";
    EXPECT_EQ(legA->TicketText(), legB->TicketText());

    // A bought at 2000.00, marked at 1999.50: -5; B sold at 2000.50, marked at 2000.80: -3.
    Quote("1999.50", "1999.60", "2000.70", "2000.80");
    const Norv::Vorerev::Core::AccountTicket keyA("acc-a", ticket), keyB("acc-b", ticket);
    ASSERT_TRUE(Until([&] {
        const auto profits = m_rig.Host->GetCurrentLiveLegProfits();
        return profits->size() == 2 && profits->contains(keyA) && profits->at(keyA) == D("-5") &&
               profits->contains(keyB) && profits->at(keyB) == D("-3");
    }));
    // The aggregator's next tick hands the engine's figures to the rows as they come, each row
    // taking the one of its own account, and the instance's floating figure is their sum.
    const auto* row = vm.Row();
    ASSERT_TRUE(Until([&] {
        m_rig.Clock->Advance(TimeSpan::FromMilliseconds(500));
        return legA->Pnl() == K("-5") && legB->Pnl() == K("-3") && row->FloatingPnl() == D("-8");
    })) << legA->Pnl() << " " << legB->Pnl() << " " << row->FloatingPnl();
    EXPECT_EQ(vm.PositionsNet(), Figure::Known(row->FloatingPnl()));
    EXPECT_EQ(vm.FloatingPnlText(), "-$8.00");
    // A ledger reload takes the engine's figures; each row takes the one of its own account.
    Reloaded(vm);
    EXPECT_EQ(legA->Pnl(), K("-5"));
    EXPECT_EQ(legB->Pnl(), K("-3"));
    EXPECT_EQ(vm.PositionsNet(), K("-8"));

    // Unmanaged legs: each account's own open orders. A at 1999.00: -10; B at 2001.00: -5.
    m_session->DetachStrategy();
    ASSERT_TRUE(Until([&] { return vm.HasOrphanLegs(); }));
    Quote("1999.00", "1999.10", "2000.90", "2001.00");
    Reloaded(vm);
    ASSERT_EQ(vm.Positions()->Count(), 2);
    // A reload the detach began before the quote may be the one that answered: the figures of
    // this quote come with the next read or valuation.
    EXPECT_TRUE(Until([&] {
        return PositionOf(vm, true)->Pnl() == K("-10") && PositionOf(vm, false)->Pnl() == K("-5");
    })) << PositionOf(vm, true)->Pnl() << " " << PositionOf(vm, false)->Pnl();
    EXPECT_EQ(vm.PositionsNet(), K("-15"));
}

TEST_F(InstanceLiveTest, AfterADetachTheOpenLegsAreOrphansAndARowCloseIsRecordedAsTheEndGuardRecordsIt) {
    auto& vm = OpenHedged();
    m_session->DetachStrategy();
    ASSERT_TRUE(Until([&] { return vm.HasOrphanLegs(); }));
    EXPECT_EQ(vm.Positions()->Count(), 2);
    EXPECT_TRUE(vm.ShowPositionsPanel());
    EXPECT_FALSE(vm.StopCommand()->CanExecute());
    auto* legA = PositionOf(vm, true);
    ASSERT_NE(legA, nullptr);
    // Unmanaged legs take their floating profit from the broker's open orders.
    EXPECT_EQ(vm.PositionsNet(), legA->Pnl() + PositionOf(vm, false)->Pnl());
    const std::string ticket = *Ledger(vm, legA)->PlatformOrderId;

    // A double click only arms.
    Run(vm.ClosePositionCommand(), QVariant::fromValue<QObject*>(legA));
    Run(vm.ClosePositionCommand(), QVariant::fromValue<QObject*>(legA));
    EXPECT_TRUE(legA->IsCloseArmed());
    EXPECT_EQ(vm.ArmedPosition(), legA);
    EXPECT_EQ(m_broker.FindOrder(AccountId("acc-a"), Norv::Vorerev::Core::OrderId(ticket))->State,
              SimulatedBroker::OrderState::Open);
    // The arm moves to the other row.
    auto* legB = PositionOf(vm, false);
    Run(vm.ClosePositionCommand(), QVariant::fromValue<QObject*>(legB));
    EXPECT_FALSE(legA->IsCloseArmed());
    EXPECT_TRUE(legB->IsCloseArmed());
    m_rig.Clock->Advance(TimeSpan::FromSeconds(4));
    ASSERT_TRUE(Until([&] { return !legB->IsCloseArmed(); })) << "the arm expires";

    const std::string legId = vm.PositionOrderIds()[static_cast<std::size_t>(vm.Positions()->IndexOf(legA))];
    const auto toasts = Close(vm, legA);
    ASSERT_EQ(toasts.size(), 1U);
    EXPECT_EQ(toasts[0], QString::fromStdString("Close submitted for #" + ticket + " on Alpha Markets-Live · 5001."));
    EXPECT_EQ(m_broker.FindOrder(AccountId("acc-a"), Norv::Vorerev::Core::OrderId(ticket))->State,
              SimulatedBroker::OrderState::Closed);
    ASSERT_EQ(vm.Positions()->Count(), 1);
    EXPECT_TRUE(vm.HasOrphanLegs()) << "leg B is still open";
    const auto recorded = m_rig.Orders->GetById(legId);
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->Status, "Closed");
    EXPECT_EQ(recorded->ClosePrice, D("1999.90")) << "closed at A's bid, the last quote";
    EXPECT_TRUE(recorded->Profit.has_value());
    Reloaded(vm);
    EXPECT_EQ(vm.Positions()->Count(), 1) << "the reload agrees with the ledger";

    auto* last = static_cast<PositionRow*>(vm.Positions()->At(0));
    Close(vm, last);
    ASSERT_TRUE(Until([&] { return vm.Positions()->Count() == 0; }));
    EXPECT_FALSE(vm.HasOrphanLegs());
    EXPECT_EQ(vm.OpenLegsText(), "0 legs");
}

// One quote on each server and what A (bought 10 at 2000.00, marked at the bid) and B (sold 10 at
// 2000.50, marked at the ask) are then worth, and their sum as shown.
struct LegQuoteCase {
    const char* Name;
    const char* ABid;
    const char* AAsk;
    const char* BBid;
    const char* BAsk;
    const char* A;
    const char* B;
    const char* Net;
};

// Let go of by the engine (a detach, as a restart or a park leaves them), the open legs are valued
// at each quote as it arrives, by their broker's own profit rule: the figure follows the price
// beside it and is as old as that quote, and the net is their sum.
TEST_F(InstanceLiveTest, ALegNoEngineValuesFollowsEachQuoteAsItArrives) {
    auto& vm = OpenHedged();
    m_session->DetachStrategy();
    ASSERT_TRUE(Until([&] { return vm.HasOrphanLegs(); }));
    auto* legA = PositionOf(vm, true);
    auto* legB = PositionOf(vm, false);
    ASSERT_TRUE(legA && legB);
    // Each case's quotes, and what A (bought at 2000.00, marked at the bid) and B (sold at 2000.50,
    // marked at the ask) are then worth: ten times the move, as the broker's rule gives it.
    const std::vector<LegQuoteCase> cases{
        {"both against", "1999.50", "1999.60", "2000.70", "2000.80", "-5", "-3", "-$8.00"},
        {"both for", "2001.00", "2001.10", "2000.00", "2000.10", "10", "4", "+$14.00"},
        {"back to even", "2000.00", "2000.10", "2000.40", "2000.50", "0", "0", "+$0.00"},
    };
    for (const auto& c : cases) {
        Quote(c.ABid, c.AAsk, c.BBid, c.BAsk);
        // The valuation of this quote, not a figure of the same amount read before it (the
        // ledger's own, which reads even too).
        ASSERT_TRUE(HeldUntil([&] {
            return vm.LastQuote(0) && vm.LastQuote(1) && legA->Pnl() == K(c.A) && legB->Pnl() == K(c.B) &&
                   legA->Pnl().ReadAt() == std::optional(vm.LastQuote(0)->At) &&
                   legB->Pnl().ReadAt() == std::optional(vm.LastQuote(1)->At);
        })) << c.Name << ": " << legA->Pnl() << " " << legB->Pnl();
        EXPECT_EQ(legA->CurrentText(), QString(c.ABid)) << c.Name;
        EXPECT_EQ(legB->CurrentText(), QString(c.BAsk)) << c.Name;
        ASSERT_TRUE(vm.LastQuote(0) && vm.LastQuote(1));
        // A read of the broker's open orders would carry the screen's clock, not the quote's.
        EXPECT_EQ(legA->Pnl().ReadAt(), std::optional(vm.LastQuote(0)->At)) << c.Name << ": as old as its quote";
        EXPECT_EQ(legB->Pnl().ReadAt(), std::optional(vm.LastQuote(1)->At)) << c.Name;
        EXPECT_EQ(vm.PositionsNetText(), c.Net) << c.Name;
        EXPECT_FALSE(legA->IsStale()) << c.Name;
    }
}

// While the engine hedges, each quote moves a leg's price and its figure in one hand-over to the
// screen: after every one the figure is the valuation of the price beside it, as old as it, never
// the engine's figure of an earlier quote (its own tick comes seconds later) beside a new price.
TEST_F(InstanceLiveTest, AHedgingLegsFigureIsOfTheQuoteShownBesideIt) {
    // Each wait moves the engine's clock, the more the slower its thread, so the holding time is
    // no bar: a profit no case reaches keeps the engine's own close (in profit at "both for")
    // from taking the legs between two quotes.
    auto& vm = OpenHedged(
        [](Engine::HedgingConfig& config) { config.CloseRule->Automatic->Conditions->MinProfitAmount = D("1000"); });
    auto* legA = PositionOf(vm, true);
    auto* legB = PositionOf(vm, false);
    ASSERT_TRUE(legA && legB);
    std::vector<std::string> mismatches;
    const auto check = [&] {
        for (const auto* leg : {legA, legB}) {
            if (auto shown = FigureNotOfPrice(*leg)) mismatches.push_back(std::move(*shown));
        }
    };
    const std::vector<LegQuoteCase> cases{
        {"both against", "1999.50", "1999.60", "2000.70", "2000.80", "-5", "-3", "-$8.00"},
        // The sign turns with the quote, not a tick later.
        {"both for", "2001.00", "2001.10", "2000.00", "2000.10", "10", "4", "+$14.00"},
        {"A for, B against", "2000.30", "2000.40", "2000.90", "2001.00", "3", "-5", "-$2.00"},
    };
    for (const auto& c : cases) {
        Quote(c.ABid, c.AAsk, c.BBid, c.BAsk);
        // A held clock: no tick of the instance row's figures comes meanwhile.
        ASSERT_TRUE(HeldUntil([&] {
            check();
            return legA->CurrentText() == QString(c.ABid) && legB->CurrentText() == QString(c.BAsk);
        })) << c.Name;
        EXPECT_EQ(legA->Pnl(), Figure::Read(D(c.A), vm.LastQuote(0)->At)) << c.Name;
        EXPECT_EQ(legB->Pnl(), Figure::Read(D(c.B), vm.LastQuote(1)->At)) << c.Name;
        EXPECT_EQ(vm.PositionsNet(), legA->Pnl() + legB->Pnl()) << c.Name;
    }
    EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " hand-overs, the first "
                                    << (mismatches.empty() ? std::string() : mismatches.front());
}

// Legs read while their orders wait at the broker show no price; a quote then moves, and when
// the fill is read each leg's first price comes with its valuation, never that quote beside no
// figure or beside one read at another time.
TEST_F(InstanceLiveTest, AFilledLegsFirstPriceComesWithItsValuation) {
    auto& vm = OpenWaiting();
    Quote("1999.90", "2000.00", "2000.50", "2000.60");
    ASSERT_TRUE(HeldUntil([&] {
        return m_broker.PendingTickets(AccountId("acc-a")).size() == 1 &&
               m_broker.PendingTickets(AccountId("acc-b")).size() == 1;
    }));
    Reloaded(vm);
    ASSERT_EQ(vm.Positions()->Count(), 2);
    auto* legA = PositionOf(vm, true);
    auto* legB = PositionOf(vm, false);
    ASSERT_TRUE(legA && legB);
    ASSERT_FALSE(legA->HasFill() || legB->HasFill());
    Quote("1999.50", "1999.60", "2000.70", "2000.80");
    ASSERT_TRUE(HeldUntil([&] {
        return vm.LastQuote(0) && vm.LastQuote(0)->Bid == D("1999.50") && vm.LastQuote(1) &&
               vm.LastQuote(1)->Ask == D("2000.80");
    }));
    // Each read of the legs, as the table shows it before any valuation is back.
    std::vector<std::string> mismatches;
    QObject listener;
    QObject::connect(&vm, &StrategyInstanceViewModel::LedgerReloaded, &listener, [&] {
        for (QObject* object : vm.Positions()->Rows()) {
            if (auto shown = FigureNotOfPrice(*static_cast<PositionRow*>(object))) mismatches.push_back(std::move(*shown));
        }
    });
    m_broker.FillPending();
    // Read again, each time the last read is shown, until the ledger holds both fills.
    QSignalSpy reloads(&vm, &StrategyInstanceViewModel::LedgerReloaded);
    qsizetype shown = 0;
    vm.ReloadLedger();
    ASSERT_TRUE(Until([&] {
        if (legA->HasFill() && legB->HasFill()) return true;
        if (reloads.count() > shown) {
            shown = reloads.count();
            vm.ReloadLedger();
        }
        return false;
    }));
    ASSERT_TRUE(Until([&] { return legA->CurrentPrice().IsKnown() && legB->CurrentPrice().IsKnown(); }));
    // Filled at the moved quote (A bought at 1999.60, B sold at 2000.70), each marked across it.
    EXPECT_EQ(legA->CurrentText(), "1999.50");
    EXPECT_EQ(legA->Pnl(), Figure::Read(D("-1"), vm.LastQuote(0)->At));
    EXPECT_EQ(legB->CurrentText(), "2000.80");
    EXPECT_EQ(legB->Pnl(), Figure::Read(D("-1"), vm.LastQuote(1)->At));
    EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " reads, the first "
                                    << (mismatches.empty() ? std::string() : mismatches.front());
}

// A leg its broker cannot value at a new quote keeps the price and figure it showed, both of the
// last quote it could value, never the new price beside the old figure.
TEST_F(InstanceLiveTest, ALegItsBrokerCannotValueKeepsThePriceItsFigureIsOf) {
    // In profit at the second quote: the engine's own close is kept out as above.
    auto& vm = OpenHedged(
        [](Engine::HedgingConfig& config) { config.CloseRule->Automatic->Conditions->MinProfitAmount = D("1000"); });
    auto* legA = PositionOf(vm, true);
    auto* legB = PositionOf(vm, false);
    ASSERT_TRUE(legA && legB);
    Quote("1999.50", "1999.60", "2000.70", "2000.80");
    ASSERT_TRUE(HeldUntil([&] { return legA->CurrentText() == "1999.50" && legB->CurrentText() == "2000.80"; }));
    const auto valued = legA->Pnl();
    m_broker.Platform(AccountId("acc-a"))->SetProfitCalculator([](const auto&) { return std::optional<Norv::Base::Decimal>(); });
    Quote("2001.00", "2001.10", "2000.00", "2000.10");
    // The legs are valued together, A's quote first: B's new price says A's valuation is back.
    ASSERT_TRUE(HeldUntil([&] { return legB->CurrentText() == "2000.10"; }));
    EXPECT_EQ(legA->CurrentText(), "1999.50");
    EXPECT_EQ(legA->Pnl(), valued);
    EXPECT_EQ(FigureNotOfPrice(*legA), std::nullopt);
}

// At shut-down the session takes the instance rows while a screen still reads its legs: the
// read lands on a screen without a row and is shown, not a crash.
TEST_F(InstanceLiveTest, AScreenWhoseInstanceRowWentWithTheSessionStillTakesItsLegsRead) {
    auto& vm = OpenHedged();
    m_instances->Dispose();
    m_ui->Drain();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(vm.Row(), nullptr);
    Reloaded(vm);
    EXPECT_EQ(vm.Positions()->Count(), 2);
}

// A pause with a set open, then an account lost: the screen is one state. The open set stays
// listed, the checks count it as the active set whatever the engine last said, manual entry is
// off, and the legs' figures are those read (the lost broker's last), never a zero.
TEST_F(InstanceLiveTest, APausedInstanceWhoseAccountIsLostKeepsItsOpenSetInViewAndCountedWithEntryOff) {
    auto& vm = OpenHedged();
    using Norv::Vorerev::App::ViewModels::Strategies::PreCheckItem;
    using Norv::Vorerev::App::ViewModels::Strategies::PreCheckState;
    const auto activeSet = [&]() -> PreCheckItem* {
        const auto& ids = vm.PreCheckIds();
        const auto found = std::find(ids.begin(), ids.end(), "active-set");
        return found == ids.end() ? nullptr
                                  : static_cast<PreCheckItem*>(vm.PreChecks()->At(static_cast<int>(found - ids.begin())));
    };
    Run(vm.PauseCommand());
    ASSERT_TRUE(Until([&] { return vm.IsPaused(); }));
    m_broker.DropConnection(AccountId("acc-b"));
    Reloaded(vm);

    EXPECT_FALSE(vm.IsWaiting()) << "a pause with its set open needs attention";
    EXPECT_EQ(vm.StateKind(), Norv::Vorerev::App::BadgeKind::Failed);
    EXPECT_TRUE(vm.IsPaused());
    EXPECT_TRUE(vm.ShowPositionsPanel()) << "the open set is not hidden by the pause";
    EXPECT_TRUE(vm.ShowStateCols());
    EXPECT_EQ(vm.Positions()->Count(), 2);
    EXPECT_EQ(vm.OpenLegsText(), "2 legs");
    ASSERT_NE(activeSet(), nullptr);
    EXPECT_EQ(activeSet()->State(), PreCheckState::Fail);
    EXPECT_EQ(activeSet()->StatusText(), "active / must be none");
    EXPECT_FALSE(vm.CanManualEntryOpen());
    for (QObject* object : vm.Positions()->Rows()) {
        const auto* row = static_cast<PositionRow*>(object);
        EXPECT_NE(row->PnlText(), "+$0.00") << "a figure read, or a dash";
    }
    EXPECT_FALSE(vm.OffersParkedActions()) << "the hosted run keeps its pause and stop, as its card does";
    EXPECT_EQ(vm.OffersParkedActions(), RowOf(vm.Id().toStdString())->OffersEnd());
}

// Let go of by the engine with its legs open: the screen's header offers what the card offers,
// End (and Resume where the gate allows it), and runs the list's own command for this instance.
TEST_F(InstanceLiveTest, AParkedInstanceOffersTheCardsEndAndRunsTheListsCommandForIt) {
    std::vector<QString> ended;
    bool endAllowed = true;
    auto* end = new Norv::Vorerev::App::RelayCommand(
        [&](const QVariant& id) { ended.push_back(id.toString()); }, [&](const QVariant&) { return endAllowed; });
    auto* resume = new Norv::Vorerev::App::RelayCommand([](const QVariant&) {}, [](const QVariant&) { return true; });
    m_commandsOwner.reset(new QObject);
    end->setParent(m_commandsOwner.get());
    resume->setParent(m_commandsOwner.get());
    m_resumeInstance = resume;
    m_endInstance = end;

    auto& vm = OpenHedged();
    EXPECT_FALSE(vm.OffersParkedActions());
    m_session->DetachStrategy();
    auto* row = RowOf(vm.Id().toStdString());
    ASSERT_TRUE(Until([&] { return row->IsParked(); }));
    EXPECT_TRUE(vm.OffersParkedActions());
    EXPECT_TRUE(vm.OffersEnd());
    EXPECT_EQ(vm.OffersParkedResume(), row->OffersParkedResume());
    EXPECT_EQ(vm.EndText(), "End");
    EXPECT_FALSE(vm.PauseCommand()->CanExecute());
    EXPECT_FALSE(vm.StopCommand()->CanExecute());
    EXPECT_FALSE(vm.CanManualEntryOpen());
    EXPECT_TRUE(vm.ShowPositionsPanel());
    EXPECT_EQ(vm.Positions()->Count(), 2);

    ASSERT_TRUE(vm.EndCommand()->CanExecute());
    vm.EndCommand()->Execute({});
    EXPECT_EQ(ended, (std::vector<QString>{vm.Id()}));
    // The list's check is this screen's: a refusal there greys the button here.
    endAllowed = false;
    QSignalSpy changed(vm.EndCommand(), &Norv::Vorerev::App::CommandBase::CanExecuteChanged);
    end->NotifyCanExecuteChanged();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(vm.EndCommand()->CanExecute());
    vm.EndCommand()->Execute({});
    EXPECT_EQ(ended.size(), 1U);
}

TEST_F(InstanceLiveTest, ARowCloseTellsTheBrokersAnswerAndRecordsOnlyWhatTheBrokerClosed) {
    using Status = SimulatedBroker::CloseOrderStatus;
    m_broker.NumberTicketsPerAccount();
    auto& vm = OpenHedged();
    m_session->DetachStrategy();
    ASSERT_TRUE(Until([&] { return vm.HasOrphanLegs(); }));
    auto* legA = PositionOf(vm, true);
    ASSERT_NE(legA, nullptr);
    const std::string ticket = *Ledger(vm, legA)->PlatformOrderId;
    // Named by account and ticket: B holds an order of its own under the same ticket.
    const QString prefix = QString::fromStdString("Close rejected for #" + ticket + " on Alpha Markets-Live · 5001: ");

    struct Case {
        const char* Name;
        std::function<void()> Script;
        QString Toast;
    };
    const std::vector<Case> cases{
        {"rejected", [&] { m_broker.FailNextClose(AccountId("acc-a"), Status::Rejected, "market closed"); },
         prefix + "market closed"},
        {"timeout", [&] { m_broker.FailNextClose(AccountId("acc-a"), Status::Timeout); }, prefix + "Timeout"},
        {"disconnected", [&] { m_broker.FailNextClose(AccountId("acc-a"), Status::Disconnected); },
         prefix + "Disconnected"},
        {"not found while still open", [&] { m_broker.FailNextClose(AccountId("acc-a"), Status::OrderNotFound); },
         prefix + "OrderNotFound"},
        // Once told "Close submitted" while the row stayed.
        {"partly closed", [&] { m_broker.PartiallyCloseNext(AccountId("acc-a"), D("0.01")); },
         QString::fromStdString("Only part of #" + ticket + " on Alpha Markets-Live · 5001 was closed; the rest is still open.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Script();
        const auto toasts = Close(vm, legA);
        ASSERT_EQ(toasts.size(), 1U);
        EXPECT_EQ(toasts[0], c.Toast);
        Reloaded(vm);
        ASSERT_EQ(vm.Positions()->Count(), 2) << "the leg is still open at its broker";
        EXPECT_EQ(Ledger(vm, legA)->Status, "Opened") << "nothing closed, nothing recorded";
    }

    // No connection to the account's broker: nothing is sent.
    m_broker.DropConnection(AccountId("acc-a"), Norv::Vorerev::Platforms::Abstractions::PlatformConnectionState::Disconnected);
    auto toasts = Close(vm, legA);
    ASSERT_EQ(toasts.size(), 1U);
    EXPECT_EQ(toasts[0],
              QString::fromStdString("Cannot close #" + ticket +
                                     " on Alpha Markets-Live · 5001 — this account is not connected to its broker."));
    m_broker.RegainConnection(AccountId("acc-a"));

    // The broker closed it on its own and the ledger missed it: the ticket is gone from the
    // open orders, so the close is recorded with the figures of the broker's record of the
    // order, and the row leaves.
    m_broker.CloseByBroker(AccountId("acc-a"), Norv::Vorerev::Core::OrderId(ticket),
                           Norv::Vorerev::Platforms::Abstractions::OrderCloseReason::Broker);
    const std::string legId = vm.PositionOrderIds()[static_cast<std::size_t>(vm.Positions()->IndexOf(legA))];
    toasts = Close(vm, legA);
    ASSERT_EQ(toasts.size(), 1U);
    EXPECT_EQ(toasts[0], prefix + "OrderNotFound");
    EXPECT_EQ(vm.Positions()->Count(), 1);
    const auto recorded = m_rig.Orders->GetById(legId);
    EXPECT_EQ(recorded->Status, "Closed");
    const auto atBroker = m_broker.FindOrder(AccountId("acc-a"), Norv::Vorerev::Core::OrderId(ticket));
    ASSERT_TRUE(atBroker.has_value());
    EXPECT_EQ(recorded->ClosePrice, atBroker->ClosePrice);
    EXPECT_EQ(recorded->Profit, atBroker->RealisedProfit);
}

TEST_F(InstanceLiveTest, AHostedRowCloseLeavesTheRecordToTheEngine) {
    auto& vm = OpenHedged();
    auto* legA = PositionOf(vm, true);
    ASSERT_NE(legA, nullptr);
    const std::string legId = vm.PositionOrderIds()[static_cast<std::size_t>(vm.Positions()->IndexOf(legA))];
    const auto toasts = Close(vm, legA);
    ASSERT_EQ(toasts.size(), 1U);
    EXPECT_TRUE(toasts[0].startsWith("Close submitted for #"));
    EXPECT_EQ(vm.Positions()->Count(), 1) << "the closed leg leaves at once";
    // Until the engine has written the close, a reload must not bring the leg back.
    Reloaded(vm);
    EXPECT_EQ(vm.Positions()->Count(), 1);
    EXPECT_TRUE(std::find(vm.PositionOrderIds().begin(), vm.PositionOrderIds().end(), legId) ==
                vm.PositionOrderIds().end());
}

} // namespace

namespace {

TEST_F(InstanceLiveTest, TheSetsListActiveOnesFirstThenNewestFirstWithTheirStatuses) {
    const auto id = Start();
    ASSERT_TRUE(Until([&] { return RowOf(id) != nullptr; }));
    ASSERT_TRUE(Until([&] { return m_rig.Host->CurrentStatus() == StrategyInstanceStatus::WaitingEntry; }));
    m_session->DetachStrategy();
    Repos::ExecutionSetsRepository sets(m_rig.Db);
    struct Stored {
        const char* Id;
        const char* Status;
        int Minute;
    };
    const std::vector<Stored> stored{{"set-closed", "Closed", 1},   {"set-pending", "Pending", 0},
                                     {"set-failed", "Failed", 2},
                                     {"set-cancel", "Cancelled", 4}, {"set-manual", "ManualIntervention", 5}};
    int sequence = 0;
    for (const auto& s : stored) {
        Repos::ExecutionSetRecord record;
        record.Id = s.Id;
        record.StrategyInstanceId = id;
        record.SequenceNo = ++sequence;
        record.Status = s.Status;
        record.CreatedAt = record.UpdatedAt = T0 + TimeSpan::FromMinutes(s.Minute);
        sets.Insert(record);
    }
    auto& vm = Open(RowOf(id));
    ASSERT_TRUE(Until([&] { return vm.PastSets()->Count() == 5; }));

    // The rail and the set log list the same rows, which say what History says of each set.
    struct Expected {
        const char* Id;
        const char* Text;
        Norv::Vorerev::App::BadgeKind Kind;
    };
    using Badge = Norv::Vorerev::App::BadgeKind;
    const std::vector<Expected> expected{{"set-pending", "running", Badge::Running},
                                         {"set-manual", "partial", Badge::Partial},
                                         {"set-cancel", "failed", Badge::Failed},
                                         {"set-failed", "failed", Badge::Failed},
                                         {"set-closed", "completed", Badge::Completed}};
    ASSERT_EQ(vm.InstanceExecutionSets()->Count(), 5);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].Id);
        const auto* log = static_cast<Svc::ExecSetRow*>(vm.InstanceExecutionSets()->At(static_cast<int>(i)));
        EXPECT_EQ(vm.PastSets()->At(static_cast<int>(i)), log);
        EXPECT_EQ(log->Id(), expected[i].Id);
        EXPECT_EQ(log->StatusText(), expected[i].Text);
        EXPECT_EQ(log->StatusKind(), expected[i].Kind);
        EXPECT_FALSE(log->IsExpanded()) << "a reload's rows start collapsed";
    }
    EXPECT_EQ(vm.PastSetsCountText(), "5");
    EXPECT_TRUE(vm.HasPastSets());
    EXPECT_FALSE(vm.HasOrphanLegs()) << "no leg is open";
}

} // namespace

namespace {

using Norv::Vorerev::App::StatusKind;
using CloseStatus = SimulatedBroker::CloseOrderStatus;

// What the broker does with the requests of one case, and the toasts the user is shown: first
// that the request went out, then, once the set's legs are settled, what the broker refused.
struct RequestCase {
    const char* Name;
    std::function<void(SimulatedBroker&)> Script;
    // The failure toast with "{set}" for the set's id; empty when the broker did as asked.
    const char* Failure;
    // What the broker does once the requests are sent, before it fills what is left.
    std::function<void(SimulatedBroker&)> AfterSend = nullptr;
};

void PrintTo(const RequestCase& c, std::ostream* out) { *out << c.Name; }

// Every attempt the close-failure protection allows (3) is refused the same way.
void RefuseCloses(SimulatedBroker& broker, const char* account, CloseStatus status,
                  const std::optional<std::string>& message) {
    for (int attempt = 0; attempt < 3; ++attempt) broker.FailNextClose(AccountId(account), status, message);
}

std::string CaseName(const ::testing::TestParamInfo<RequestCase>& param) {
    std::string name = param.param.Name;
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

class InstanceRequestToastTest : public InstanceLiveTest, public ::testing::WithParamInterface<RequestCase> {
protected:
    void ExpectToasts(std::size_t from, const QString& sent, const QString& failure) {
        const std::vector<QString> texts(m_toastTexts.begin() + static_cast<std::ptrdiff_t>(from), m_toastTexts.end());
        const std::vector<StatusKind> kinds(m_toastKinds.begin() + static_cast<std::ptrdiff_t>(from), m_toastKinds.end());
        std::vector<QString> expected{sent};
        std::vector<StatusKind> expectedKinds{StatusKind::Info};
        if (!failure.isEmpty()) {
            expected.push_back(failure);
            expectedKinds.push_back(StatusKind::Danger);
        }
        EXPECT_EQ(texts, expected);
        EXPECT_EQ(kinds, expectedKinds) << "sent is news, not success; a refusal is a failure";
    }
};

using ForceCloseToastTest = InstanceRequestToastTest;

// "Close hedge set" against a broker that refuses the close: once told "sent" with a green tick
// and nothing else while the set was left open.
TEST_P(ForceCloseToastTest, SaysSentThenWhetherTheSetNeedsAttentionWithTheBrokersReason) {
    auto& vm = OpenHedged();
    ASSERT_TRUE(Until([&] { return vm.ForceCloseCommand()->CanExecute(); }));
    ASSERT_EQ(vm.PastSets()->Count(), 1);
    const QString setId = static_cast<Svc::ExecSetRow*>(vm.PastSets()->At(0))->Id();
    GetParam().Script(m_broker);
    const std::size_t before = m_toastTexts.size();

    Run(vm.ForceCloseCommand());
    m_rig.Clock->Advance(TimeSpan::FromSeconds(1));
    Run(vm.ForceCloseCommand());
    ASSERT_TRUE(Until([&] { return vm.WatchedSets() == 0; }));
    m_ui->Drain();
    ExpectToasts(before, "Close request sent to broker.", QString::fromUtf8(GetParam().Failure).replace("{set}", setId));
}

INSTANTIATE_TEST_SUITE_P(
    Broker, ForceCloseToastTest,
    ::testing::Values(
        RequestCase{"both closes refused",
                    [](SimulatedBroker& broker) {
                        RefuseCloses(broker, "acc-a", CloseStatus::Rejected, "Market is closed");
                        RefuseCloses(broker, "acc-b", CloseStatus::Rejected, "Market is closed");
                    },
                    "Close failed — set {set} needs attention: leg A: Market is closed · leg B: Market is closed"},
        // No words from the broker: the answer's status stands for them.
        RequestCase{"one close timing out",
                    [](SimulatedBroker& broker) { RefuseCloses(broker, "acc-b", CloseStatus::Timeout, std::nullopt); },
                    "Close failed — set {set} needs attention: leg B: Timeout"},
        RequestCase{"both closed", [](SimulatedBroker&) {}, ""}),
    CaseName);

// The orphan-legs notice says what left the legs open, in both languages: once it blamed a lost
// connection whatever happened, and said "un-hedged" with both legs open.
class OrphanLegsBannerTest : public InstanceLiveTest {
protected:
    struct Scene {
        const char* Key;
        QString Reason;  // the broker's words in the text, if any
        // A phrase the English text must hold, and one it must not.
        const char* Holds;
        const char* Lacks;
    };
    void Expect(const StrategyInstanceViewModel& vm, const Scene& scene) {
        SCOPED_TRACE(scene.Key);
        const QString english = vm.OrphanLegsBannerText();
        EXPECT_EQ(english, m_settings.Translate(QString::fromLatin1(scene.Key)).replace("{0}", scene.Reason));
        EXPECT_TRUE(english.contains(QString::fromUtf8(scene.Holds))) << english.toStdString();
        if (*scene.Lacks) {
            EXPECT_FALSE(english.contains(QString::fromUtf8(scene.Lacks))) << english.toStdString();
        }
        if (!scene.Reason.isEmpty()) {
            EXPECT_TRUE(english.contains(scene.Reason));
        }
        m_settings.SetLanguage(AppLanguage::SimplifiedChinese);
        const QString chinese = vm.OrphanLegsBannerText();
        EXPECT_EQ(chinese, m_settings.Translate(QString::fromLatin1(scene.Key)).replace("{0}", scene.Reason));
        m_settings.SetLanguage(AppLanguage::English);
        EXPECT_NE(chinese, english) << "the language switch reaches the notice";
        if (!scene.Reason.isEmpty()) {
            EXPECT_TRUE(chinese.contains(scene.Reason)) << "the broker's own words";
        }
        EXPECT_EQ(vm.OrphanLegsBannerText(), english) << "and back";
    }
};

TEST_F(OrphanLegsBannerTest, TheNoticeNamesALostLinkOrASingleOpenLegOnlyWhenThatIsSo) {
    auto& vm = OpenHedged();
    m_session->DetachStrategy();
    ASSERT_TRUE(Until([&] { return vm.HasOrphanLegs(); }));
    ASSERT_EQ(vm.Positions()->Count(), 2);
    Expect(vm, {"OrphanLegsBannerHint", {}, "broker positions are still open", ""});

    // The account's link as the accounts' snapshots set it (this rig runs without them).
    auto* accountA = vm.Row()->Accounts()[0];
    accountA->SetConn(Norv::Vorerev::App::ConnState::Offline);
    Expect(vm, {"OrphanLegsBannerLinkDown", {}, "connection to a trading account is lost", "un-hedged"});
    accountA->SetConn(Norv::Vorerev::App::ConnState::Online);
    EXPECT_EQ(vm.OrphanLegsBannerText(), m_settings.Translate("OrphanLegsBannerHint"));

    Close(vm, PositionOf(vm, true));
    ASSERT_TRUE(Until([&] { return vm.Positions()->Count() == 1; }));
    Expect(vm, {"OrphanLegsBannerOneLegOpen", {}, "un-hedged", "connection"});
}

TEST_F(OrphanLegsBannerTest, RefusedClosesNameTheBrokersReasonAndSayBothLegsAreStillOpen) {
    using Status = SimulatedBroker::CloseOrderStatus;
    auto& vm = OpenHedged();
    ASSERT_TRUE(Until([&] { return vm.ForceCloseCommand()->CanExecute(); }));
    RefuseCloses(m_broker, "acc-a", Status::Rejected, "Market is closed");
    RefuseCloses(m_broker, "acc-b", Status::Rejected, "Market is closed");
    Run(vm.ForceCloseCommand());
    m_rig.Clock->Advance(TimeSpan::FromSeconds(1));
    Run(vm.ForceCloseCommand());
    ASSERT_TRUE(Until([&] { return vm.WatchedSets() == 0; }));
    // Both legs' closes refused, as the ledger holds them: the screen's watch may end once A's are,
    // while the engine is still at B's.
    ASSERT_TRUE(Until([&] {
        const auto a = Ledger(vm, PositionOf(vm, true));
        const auto b = Ledger(vm, PositionOf(vm, false));
        return a && b && a->Status == "CloseFailed" && b->Status == "CloseFailed";
    }));
    m_session->DetachStrategy();
    ASSERT_TRUE(Until([&] { return vm.HasOrphanLegs(); }));
    Reloaded(vm);
    ASSERT_EQ(vm.Positions()->Count(), 2);
    Expect(vm, {"OrphanLegsBannerCloseRefusedBothOpen", "Market is closed", "both legs are still open", "un-hedged"});

    // The broker takes the row's close of A: B alone is open, its close still refused.
    Close(vm, PositionOf(vm, true));
    ASSERT_TRUE(Until([&] { return vm.Positions()->Count() == 1; }));
    Expect(vm, {"OrphanLegsBannerCloseRefusedOneOpen", "Market is closed", "un-hedged", "both legs"});
}

// Stop has no toast of its own; a close of its wind-down that the broker refuses is told.
TEST_F(InstanceLiveTest, AStopWhoseCloseIsRefusedSaysTheSetNeedsAttention) {
    auto& vm = OpenHedged();
    ASSERT_TRUE(Until([&] { return vm.StopCommand()->CanExecute(); }));
    const QString setId = static_cast<Svc::ExecSetRow*>(vm.PastSets()->At(0))->Id();
    RefuseCloses(m_broker, "acc-a", CloseStatus::Rejected, "Market is closed");
    const std::size_t before = m_toastTexts.size();

    Run(vm.StopCommand());
    ASSERT_TRUE(Until([&] { return m_toastTexts.size() > before && vm.WatchedSets() == 0; }));
    m_ui->Drain();
    ASSERT_EQ(m_toastTexts.size(), before + 1);
    EXPECT_EQ(m_toastTexts.back(), "Close failed — set " + setId + " needs attention: leg A: Market is closed");
    EXPECT_EQ(m_toastKinds.back(), StatusKind::Danger);
}

// A stop that finds B's link gone cannot close B: the real host's outcome reaches the screen and
// the audit through the session, as a leg left with the user and not as an end.
TEST_F(InstanceLiveTest, AStopThatCannotReachALegsBrokerIsAuditedAndToldAsLeftToTheUser) {
    auto& vm = OpenHedged();
    ASSERT_TRUE(Until([&] { return vm.StopCommand()->CanExecute(); }));
    m_broker.DropConnection(AccountId("acc-b"));
    const std::size_t before = m_toastTexts.size();

    Run(vm.StopCommand());
    ASSERT_TRUE(Until([&] { return m_toastTexts.size() > before && vm.WatchedSets() == 0; }));
    m_ui->Drain();
    ASSERT_EQ(m_toastTexts.size(), before + 1);
    EXPECT_TRUE(m_toastTexts.back().contains(QStringLiteral("needs attention: leg B"))) << m_toastTexts.back().toStdString();
    EXPECT_EQ(m_toastKinds.back(), StatusKind::Danger);
    const auto actions = m_rig.Audit->Actions();
    EXPECT_EQ(std::count(actions.begin(), actions.end(), "strategy.stop_parked"), 1);
    EXPECT_EQ(std::count(actions.begin(), actions.end(), "strategy.stopped"), 0);
}

// The screen opened while B's account is away: B's quotes are refused then, and once B is back
// they show beside A's, without the screen being opened again. Before, B's side stayed empty for
// as long as the screen was open.
TEST_F(InstanceLiveTest, ALegWhoseAccountIsAwayWhenTheScreenOpensShowsItsQuotesOnceTheAccountIsBack) {
    const auto id = Start();
    ASSERT_TRUE(Until([&] { return RowOf(id) != nullptr; }));
    ASSERT_TRUE(Until([&] { return m_rig.Host->CurrentStatus() == StrategyInstanceStatus::WaitingEntry; }));
    m_broker.DropConnection(AccountId("acc-b"));
    auto& vm = Open(RowOf(id));
    QSignalSpy ready(&vm, &StrategyInstanceViewModel::FeedsReady);
    ASSERT_TRUE(Until([&] { return ready.count() > 0; }));
    Quote("1999.90", "2000.00", "2000.10", "2000.20");
    ASSERT_TRUE(HeldUntil([&] { return vm.LastQuote(0).has_value(); }));
    EXPECT_FALSE(vm.LastQuote(1)) << "a quote from an account that is away";

    m_broker.RegainConnection(AccountId("acc-b"));
    // Quoted on every pump: the retry's subscription hears the first one after it is made.
    ASSERT_TRUE(Until([&] {
        Quote("1999.90", "2000.00", "2000.30", "2000.40");
        return vm.LastQuote(1).has_value();
    }));
    EXPECT_EQ(vm.LastQuote(1)->Bid, D("2000.30"));
    EXPECT_EQ(vm.LastQuote(1)->Ask, D("2000.40"));
    EXPECT_TRUE(vm.FeedsLive());
}

using ManualOpenToastTest = InstanceRequestToastTest;

// A manual open the broker refuses: once "submitted to broker" as a success and the broker's
// words nowhere.
TEST_P(ManualOpenToastTest, SaysSubmittedThenTheBrokersWordsOnARefusedSend) {
    auto& vm = OpenWaiting();
    ASSERT_FALSE(HasFailure());
    // 10 points: no entry of the strategy's own.
    Quote("1999.90", "2000.00", "2000.10", "2000.20");
    ASSERT_TRUE(HeldUntil([&] { return !vm.BasisChartPointsLong().isEmpty() && vm.CanManualEntryOpen(); }));
    GetParam().Script(m_broker);
    const std::size_t before = m_toastTexts.size();

    auto* command = vm.ManualEntry()->ALongBShort()->OpenCommand();
    auto run = Norv::Testing::ViewModels::Start(static_cast<AsyncRelayCommand*>(command)->ExecuteAsync(QVariant()));
    // The engine takes the request on its next tick.
    ASSERT_TRUE(Until([&] { return run.Result->Done; }));
    ASSERT_FALSE(run.Result->Error);
    // A send the broker took fills; a leg left alone by a refusal is closed again.
    if (GetParam().AfterSend) GetParam().AfterSend(m_broker);
    m_broker.FillPending();
    ASSERT_TRUE(Until([&] { return vm.WatchedSets() == 0; }));
    m_ui->Drain();
    ExpectToasts(before, "Manual open · A long · B short → submitted to broker.", QString::fromUtf8(GetParam().Failure));
}

INSTANTIATE_TEST_SUITE_P(
    Broker, ManualOpenToastTest,
    ::testing::Values(
        RequestCase{"both sends refused",
                    [](SimulatedBroker& broker) {
                        broker.RejectNextSubmit(AccountId("acc-a"), "Not enough money");
                        broker.RejectNextSubmit(AccountId("acc-b"), "Not enough money");
                    },
                    "Manual open · A long · B short → leg A: Not enough money · leg B: Not enough money"},
        RequestCase{"one send refused",
                    [](SimulatedBroker& broker) { broker.RejectNextSubmit(AccountId("acc-b"), "Not enough money"); },
                    "Manual open · A long · B short → leg B: Not enough money"},
        // The send was taken and refused afterwards, by the broker's own report.
        RequestCase{"one order refused after its send", [](SimulatedBroker&) {},
                    "Manual open · A long · B short → leg B: Not enough money",
                    [](SimulatedBroker& broker) {
                        broker.RejectOrder(AccountId("acc-b"), broker.PendingTickets(AccountId("acc-b")).at(0),
                                           "Not enough money");
                    }},
        RequestCase{"both filled", [](SimulatedBroker&) {}, ""}),
    CaseName);

} // namespace
