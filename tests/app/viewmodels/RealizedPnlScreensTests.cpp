// "Realized P/L" over one ledger, on every screen that shows it: the instance's row (card) and
// its screen's header, its set log and past-sets rail, and History's set rows and total. Each is
// the closed legs' broker profit with their commission and swap, and each is "—" together.

#include "../../engine/HedgingConfigSamples.h"
#include "../services/SessionTestSupport.h"
#include "HistoryTestSupport.h"
#include "HomeTestSupport.h"
#include "SimulatedSessionSupport.h"

#include "Norv/Testing/SimulatedBroker.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Services/History/ExecSetRow.h"
#include "Norv/Vorerev/App/Services/History/ExecutionLogReader.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstancesService.h"
#include "Norv/Vorerev/App/ViewModels/History/ExecutionLogViewModel.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/StrategyInstanceViewModel.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace {

using namespace Norv::SessionTesting;
using Norv::Testing::ManualUiQueue;
using Norv::Testing::SimulatedBroker;
using Norv::Testing::Home::PumpUntil;
using Norv::Vorerev::App::AppLanguage;
using Norv::Vorerev::App::AppSettingsViewModel;
using Norv::Vorerev::App::ViewModels::Strategies::StrategyInstanceViewModel;
namespace Vm = Norv::Vorerev::App::ViewModels;
using Engine::StrategyInstanceStatus;
using Engine::Testing::D;

// One leg as a test writes it into the ledger. An empty optional leaves that column unset, which
// is not the same as a stored zero: a missing profit on a closed leg turns the figures into a
// dash.
struct StoredLeg {
    const char* Account;
    const char* Role;
    const char* Status;
    std::optional<const char*> Profit;
    std::optional<const char*> Commission;
    std::optional<const char*> Swap;
};

// Holds one ledger and the screens over it. A test first gets an instance id from
// StartedAndReleased, writes sets with StoreSet, puts their number into m_expectedSets and then
// calls OpenScreens. Sets stored later show once OpenScreens is called again, as it builds the
// screens anew.
class RealizedPnlScreensTest : public ::testing::Test {
protected:
    // The broker is built on the rig's clock, so m_rig has to stay declared before m_broker.
    RealizedPnlScreensTest() : m_broker(m_rig.HostClock) {
        m_settings->SetLanguage(AppLanguage::English);
        m_session = OpenTwoAccountSession(m_rig, m_broker);
    }
    ~RealizedPnlScreensTest() override {
        // The order matters: the instance screen ends first, as it was built over a row of the
        // service and over the session. Then both models go, the work they left on other threads
        // is finished, and the service and its queued posts follow. The session they all used is
        // disposed last.
        if (m_instance) QCoro::waitFor(m_instance->DisposeAsync());
        m_instance.reset();
        m_history.reset();
        Norv::Testing::Home::FinishOffThreadWork(m_ui.get());
        if (m_instances) m_instances->Dispose();
        m_ui->Drain();
        m_session->Dispose();
    }

    // An instance the engine ran and let go of, whose sets the test then stores.
    std::string StartedAndReleased() {
        auto starting = OpenInstancesService(m_rig, m_session, m_ui);
        const auto id = StartSampleOnBothAccounts(*m_session, [](Engine::HedgingConfig&) {});
        EXPECT_TRUE(PumpUntil(m_ui.get(), [&] {
            return m_rig.Host->CurrentStatus() == StrategyInstanceStatus::WaitingEntry;
        }));
        // The strategy is detached after it has reached WaitingEntry, so the instance is in the
        // ledger but no longer run by this session while the test stores sets under its id.
        m_session->DetachStrategy();
        starting->Dispose();
        m_ui->Drain();
        return id;
    }
    // The minute does three jobs: it is the sequence number, the offset of the creation time from
    // T0 and part of the platform order ids. For minute 2 the second leg gets 1000 + 2 * 10 + 2 =
    // 1022, so give each set its own minute and fewer than ten legs.
    void StoreSet(const std::string& instance, const std::string& setId, int minute, const char* status,
                  const std::vector<StoredLeg>& legs) {
        Repos::ExecutionSetsRepository sets(m_rig.Db);
        Repos::ExecutionSetRecord record;
        record.Id = setId;
        record.StrategyInstanceId = instance;
        record.SequenceNo = minute;
        record.Status = status;
        record.CreatedAt = record.UpdatedAt = T0 + TimeSpan::FromMinutes(minute);
        sets.Insert(record);
        int n = 0;
        for (const auto& leg : legs) {
            Repos::OrderRecord order;
            order.Id = setId + "-" + std::to_string(++n);
            order.ExecutionSetId = setId;
            order.StrategyInstanceId = instance;
            order.AccountId = AccountId(leg.Account);
            order.Role = leg.Role;
            order.PlatformOrderId = std::to_string(1000 + minute * 10 + n);
            order.Symbol = Norv::Vorerev::Core::Symbol("XAUUSD");
            order.Side = n == 1 ? "Buy" : "Sell";
            order.RequestedVolume = order.FilledVolume.emplace(D("0.10"));
            order.RequestedPrice = order.FilledPrice = D("2000.00");
            order.Status = leg.Status;
            // The close price goes with the profit: a leg stored without a profit is closed in
            // status and time but carries no closing figures.
            if (leg.Profit) order.ClosePrice = D("2001.00");
            order.CreatedAt = order.UpdatedAt = record.CreatedAt;
            order.OpenedAt = record.CreatedAt;
            order.ClosedAt = record.CreatedAt + TimeSpan::FromMinutes(1);
            if (leg.Profit) order.Profit = D(*leg.Profit);
            if (leg.Commission) order.Commission = D(*leg.Commission);
            if (leg.Swap) order.Swap = D(*leg.Swap);
            m_rig.Orders->Upsert(order, {});
        }
    }

    // Every screen opened afresh over what the ledger holds now.
    void OpenScreens(const std::string& id) {
        // The old screen is disposed before the service is replaced, since its row came from that
        // service.
        if (m_instance) QCoro::waitFor(m_instance->DisposeAsync());
        m_instance.reset();
        if (m_instances) m_instances->Dispose();
        m_instances = OpenInstancesService(m_rig, m_session, m_ui);
        ASSERT_TRUE(PumpUntil(m_ui.get(), [&] { return Row(id) != nullptr; }));
        // The instance screen and History share this reader, so a difference between their figures
        // cannot come from different sources.
        const auto reader = std::make_shared<Svc::ExecutionLogReader>(
            m_rig.RealAccounts, m_rig.Instances, std::make_shared<Repos::ExecutionSetsRepository>(m_rig.Db),
            m_rig.Orders, std::make_shared<Repos::StrategyEventsRepository>(m_rig.Db));
        StrategyInstanceViewModel::Dependencies deps;
        deps.Session = m_session;
        deps.Time = m_rig.Clock;
        deps.UiPost = m_ui;
        deps.Ledger = reader;
        deps.Orders = m_rig.Orders;
        m_instance = std::make_unique<StrategyInstanceViewModel>(Row(id), m_settings.get(), deps);
        // The sets arrive through the UI queue, so the wait is for the exact number in
        // m_expectedSets. Set it before the call: a wrong number fails here and not at the
        // figures.
        ASSERT_TRUE(PumpUntil(m_ui.get(), [&] { return m_instance->PastSets()->Count() == m_expectedSets; }));
        m_history = std::make_unique<Vm::ExecutionLogViewModel>(
            reader, m_rig.Clock, Norv::Base::NullLogger(), std::make_shared<Vm::AppSettingsScreenSettings>(m_settings));
        m_history->SelectRangeCommand()->Execute(QStringLiteral("all"));
        ASSERT_TRUE(Norv::Testing::History::PumpUntil([&] { return m_history->PendingLoadCount() == 0; }));
    }
    // Look the row up again after each OpenScreens, as that call replaces the service whose list
    // the pointer came from. Null means the instance is not listed yet.
    Svc::StrategyInstanceItem* Row(const std::string& id) {
        for (QObject* object : m_instances->Instances()->Rows()) {
            auto* row = static_cast<Svc::StrategyInstanceItem*>(object);
            if (row->Id().toStdString() == id) return row;
        }
        return nullptr;
    }
    // Set id → what the rail, the set log and History show for it.
    struct SetTexts {
        QString Rail;
        QString Log;
        QString History;
        friend bool operator==(const SetTexts&, const SetTexts&) = default;
    };
    // Joins the three lists by set id. A set that one screen lacks leaves that text empty, so
    // comparing the whole map also finds missing and surplus sets.
    std::map<QString, SetTexts> Sets() const {
        std::map<QString, SetTexts> texts;
        for (QObject* object : m_instance->PastSets()->Rows()) {
            const auto* row = static_cast<Svc::ExecSetRow*>(object);
            texts[row->Id()].Rail = row->PnlText();
        }
        for (QObject* object : m_instance->InstanceExecutionSets()->Rows()) {
            const auto* row = static_cast<Svc::ExecSetRow*>(object);
            texts[row->Id()].Log = row->PnlText();
        }
        for (QObject* object : m_history->Sets()->Rows()) {
            const auto* row = static_cast<Svc::ExecSetRow*>(object);
            texts[row->Id()].History = row->PnlText();
        }
        return texts;
    }

    SessionRig m_rig;
    SimulatedBroker m_broker;
    std::shared_ptr<Svc::GlobalSession> m_session;
    std::shared_ptr<ManualUiQueue> m_ui = std::make_shared<ManualUiQueue>();
    std::shared_ptr<Svc::StrategyInstancesService> m_instances;
    std::shared_ptr<AppSettingsViewModel> m_settings = std::make_shared<AppSettingsViewModel>();
    std::unique_ptr<StrategyInstanceViewModel> m_instance;
    std::unique_ptr<Vm::ExecutionLogViewModel> m_history;
    int m_expectedSets = 0;
};

// An instance that finished no set yet has booked nothing: once its orders were read that is a
// known zero on the row (the card's and Home's figure with the floating one) and in the header.
TEST_F(RealizedPnlScreensTest, AnInstanceWithNoFinishedSetShowsAReadZeroEverywhere) {
    const auto id = StartedAndReleased();
    m_expectedSets = 0;
    OpenScreens(id);
    auto* row = Row(id);
    EXPECT_EQ(row->RealizedPnl(), Norv::Vorerev::App::Figure::Known(D("0")));
    EXPECT_EQ(row->PnlText(), "+$0.00");
    EXPECT_EQ(m_instance->RealizedPnlText(), "+$0.00");
    EXPECT_EQ(m_history->KpiPnlValue(), "+$0.00");
}

TEST_F(RealizedPnlScreensTest, EveryScreenShowsTheClosedLegsProfitWithCommissionAndSwapOrADashTogether) {
    const auto id = StartedAndReleased();
    // 12.50 - 0.70 - 0.10 and -8.00 - 0.70 + 0.05: the profits alone would say 4.50.
    StoreSet(id, "set-1", 1, "Closed",
             {{"acc-a", "A", "Closed", "12.50", "-0.70", "-0.10"}, {"acc-b", "B", "Closed", "-8.00", "-0.70", "0.05"}});
    // A refused leg adds nothing; the compensating close of the other leg its figures.
    StoreSet(id, "set-2", 2, "Failed",
             {{"acc-a", "A", "OpenFailed", std::nullopt, std::nullopt, std::nullopt},
              {"acc-b", "B", "Closed", "-0.40", "-0.70", std::nullopt}});
    m_expectedSets = 2;
    OpenScreens(id);

    auto* row = Row(id);
    // set-1 gives 11.70 - 8.65 = 3.05 and set-2 gives -0.40 - 0.70 = -1.10, together 1.95. The
    // missing swap of the closed leg in set-2 does not make its figure unknown, as a missing
    // profit would.
    EXPECT_EQ(row->RealizedPnl(), Norv::Vorerev::App::Figure::Known(D("1.95")));
    EXPECT_EQ(m_instance->RealizedPnlText(), "+$1.95");
    EXPECT_EQ(m_history->KpiPnlValue(), "+$1.95");
    using Texts = SetTexts;
    EXPECT_EQ(Sets(), (std::map<QString, Texts>{{"set-1", Texts{"+$3.05", "+$3.05", "+$3.05"}},
                                                 {"set-2", Texts{"-$1.10", "-$1.10", "-$1.10"}}}));

    // A leg its broker closed without figures: that set, the instance and the total are not read.
    StoreSet(id, "set-3", 3, "Closed",
             {{"acc-a", "A", "Closed", "3.00", std::nullopt, std::nullopt},
              {"acc-b", "B", "Closed", std::nullopt, std::nullopt, std::nullopt}});
    // The first leg of set-3 has a profit of 3.00, yet no screen may show it: one closed leg
    // without a profit makes the whole set unknown.
    m_expectedSets = 3;
    OpenScreens(id);
    EXPECT_FALSE(Row(id)->RealizedPnl().IsKnown());
    EXPECT_EQ(Row(id)->PnlText(), "\u2014");
    EXPECT_EQ(m_instance->RealizedPnlText(), "\u2014");
    EXPECT_EQ(m_history->KpiPnlValue(), "\u2014");
    const auto texts = Sets();
    EXPECT_EQ(texts.at("set-3"), (Texts{"\u2014", "\u2014", "\u2014"}));
    // The dash reaches only the sums that include set-3; a set with complete figures keeps them.
    EXPECT_EQ(texts.at("set-1"), (Texts{"+$3.05", "+$3.05", "+$3.05"}));
}

} // namespace
