// The History tab over a ledger that the real strategy wrote while trading on the simulated
// broker: the reader and the view model together, no hand-made rows.
#include "../../engine/HedgingScenarioFixture.h"

#include "HistoryTestSupport.h"
#include "Norv/Vorerev/App/Services/History/ExecutionLogReader.h"
#include "Norv/Vorerev/State/Repositories/BrokerAccountsRepository.h"

namespace Norv::Vorerev::Engine::Testing {
namespace {

namespace Svc = Norv::Vorerev::App::Services;
namespace Vm = Norv::Vorerev::App::ViewModels;
using Norv::Testing::History::PumpUntil;
using Svc::ExecSetStatus;

class ExecutionLogEngineLedgerTest : public HedgingScenarioFixture {
protected:
    ExecutionLogEngineLedgerTest() {
        m_config.Execution = ExecutionConfig{ExecutionMode::FixedCount, 10, 60};
        m_config.CloseRule->CloseFailureProtection = FailureProtectionConfig{3, FailureAction::Ignore, std::nullopt};
        m_settings->SetLanguage(Norv::Vorerev::App::AppLanguage::English);
    }
    ~ExecutionLogEngineLedgerTest() override { m_model.reset(); }

    Vm::ExecutionLogViewModel& Model() {
        if (!m_model) {
            auto reader = std::make_shared<Svc::ExecutionLogReader>(
                std::make_shared<Repos::BrokerAccountsRepository>(m_db), m_instances, m_sets, m_orders, m_events);
            m_model = std::make_unique<Vm::ExecutionLogViewModel>(
                reader, m_clock, m_viewLog, std::make_shared<Vm::AppSettingsScreenSettings>(m_settings));
            m_model->SelectRangeCommand()->Execute(QStringLiteral("all"));
            PumpUntil([&] { return m_model->PendingLoadCount() == 0; });
        }
        return *m_model;
    }
    void Refresh() {
        auto run = Norv::Testing::ViewModels::Start(Model().RefreshAsync());
        PumpUntil([&] { return run.Result->Done; });
    }
    std::vector<std::pair<std::string, ExecSetStatus>> Shown() {
        std::vector<std::pair<std::string, ExecSetStatus>> shown;
        for (QObject* object : Model().Sets()->Rows()) {
            const auto* row = qobject_cast<const Svc::ExecSetRow*>(object);
            shown.emplace_back(row->Id().toStdString(), row->Status());
        }
        return shown;
    }
    bool SetIs(const std::string& id, const std::string& status) {
        const auto set = m_sets->GetById(id);
        return set && set->Status == status;
    }
    void EntryQuotes() { Quotes("1999.90", "2000.00", "2000.50", "2000.60"); }
    void ProfitQuotes() { Quotes("2001.00", "2001.10", "2000.40", "2000.50"); }

    std::shared_ptr<Norv::Vorerev::App::AppSettingsViewModel> m_settings =
        std::make_shared<Norv::Vorerev::App::AppSettingsViewModel>();
    std::shared_ptr<Norv::Testing::CapturingLogger> m_viewLog = std::make_shared<Norv::Testing::CapturingLogger>();
    std::unique_ptr<Vm::ExecutionLogViewModel> m_model;
};

TEST_F(ExecutionLogEngineLedgerTest, SetsTheStrategyClosedRefusedHeldAndLeftToTheUserShowWithTheirStatuses) {
    Start();
    // Set 1 opens and the close rule closes it with 10 of profit on A.
    OpenOneSet(1);
    // The feed runs while the set is held; it stops with the close.
    KeepQuoting();
    ProfitQuotes();
    Until([&] { return Status() == StrategyInstanceStatus::Cooldown; });
    StopQuoting();
    Until([&] { return Status() == StrategyInstanceStatus::WaitingEntry; }, 400);

    // Set 2: the broker refuses both submits, so the set fails and the strategy waits again.
    m_broker.RejectNextSubmit(m_accountA, "no money");
    m_broker.RejectNextSubmit(m_accountB, "no money");
    EntryQuotes();
    Until([&] { return SetIs("SI-1-set-2", "Failed"); });

    // Set 3 opens on the held quotes (or the next ones) and stays open.
    Until([&] {
        return Status() == StrategyInstanceStatus::Opening || Status() == StrategyInstanceStatus::WaitingEntry;
    });
    if (Status() == StrategyInstanceStatus::WaitingEntry) EntryQuotes();
    Until([&] { return Status() == StrategyInstanceStatus::Opening; });
    m_broker.FillPending();
    Until([&] { return Status() == StrategyInstanceStatus::Hedging; });

    auto& model = Model();
    // Sets 2 and 3 were made on one tick (the refused open, then the next): the id breaks the tie.
    ASSERT_EQ(m_sets->GetById("SI-1-set-2")->CreatedAt, m_sets->GetById("SI-1-set-3")->CreatedAt);
    EXPECT_EQ(Shown(), (std::vector<std::pair<std::string, ExecSetStatus>>{{"SI-1-set-2", ExecSetStatus::Failed},
                                                                           {"SI-1-set-3", ExecSetStatus::Running},
                                                                           {"SI-1-set-1", ExecSetStatus::Completed}}));
    EXPECT_EQ(model.TotalSetCount(), 3);
    EXPECT_EQ(model.FailedSetCount(), Norv::Vorerev::App::Figure::Known(1));
    EXPECT_EQ(model.KpiFailedTone(), Norv::Vorerev::App::KpiTone::Negative);
    EXPECT_EQ(model.KpiWinRateValue(), "50") << "one closed winner among the two finished sets";
    EXPECT_EQ(model.KpiPnlValue(), "+$10.00");
    EXPECT_TRUE(model.LoadedSets()[0]->IsExpanded());
    const auto* failed = qobject_cast<const Svc::ExecSetRow*>(model.Sets()->At(0));
    EXPECT_TRUE(failed->FinalStepIsFailure());
    EXPECT_EQ(failed->StatusText(), QStringLiteral("failed"));
    // Every leg of a shown set is one of the listed order rows, joined by set and ticket.
    for (const auto* set : model.LoadedSets()) {
        EXPECT_EQ(set->Legs().size(), 2u) << set->Id().toStdString();
        for (const auto* leg : set->Legs()) {
            EXPECT_NE(std::find(model.LoadedOrders().begin(), model.LoadedOrders().end(), leg),
                      model.LoadedOrders().end());
            EXPECT_EQ(leg->SetId(), set->Id());
        }
    }
    model.SetSetStatusFilter("running");
    EXPECT_EQ(Shown().size(), 1u);
    model.SetSetStatusFilter("all");
    model.SetQuery("hedge_leg_b");
    EXPECT_EQ(model.Orders()->Count(), 3) << "one order of each set on account B";

    // Set 3's close is refused three times: the strategy leaves it to the user.
    model.SetQuery("");
    for (int i = 0; i < 3; ++i) m_broker.FailNextClose(m_accountA, Abs::CloseOrderStatus::Rejected, "off quotes");
    KeepQuoting();
    ProfitQuotes();
    Until([&] { return SetIs("SI-1-set-3", "ManualIntervention"); }, 1000);
    StopQuoting();
    Refresh();
    EXPECT_EQ(Shown(), (std::vector<std::pair<std::string, ExecSetStatus>>{{"SI-1-set-2", ExecSetStatus::Failed},
                                                                           {"SI-1-set-3", ExecSetStatus::Partial},
                                                                           {"SI-1-set-1", ExecSetStatus::Completed}}));
    EXPECT_EQ(model.KpiWinRateDelta(), "1 / 3 sets profitable") << "a set left to the user is finished, not running";
    EXPECT_TRUE(m_viewLog->ByEventId(1).empty());
}

} // namespace
} // namespace Norv::Vorerev::Engine::Testing
