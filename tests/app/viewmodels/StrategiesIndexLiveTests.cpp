// The Strategy tab's view model over what really runs: the local trading session binds two
// accounts on the simulated broker, the strategy host trades them, the strategy-instance
// service lists the rows, and the resume coordinator and end guard are the real ones.

#include "../../engine/HedgingConfigSamples.h"
#include "../services/SessionTestSupport.h"
#include "HomeTestSupport.h"
#include "SimulatedSessionSupport.h"
#include "ViewModelTestSupport.h"

#include "Norv/Testing/SimulatedBroker.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/AsyncRelayCommand.h"
#include "Norv/Vorerev/App/Services/Instances/InstanceEndGuard.h"
#include "Norv/Vorerev/App/Services/Instances/InstanceLegCloser.h"
#include "Norv/Vorerev/App/Services/Instances/InstanceResumeCoordinator.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstancesService.h"
#include "Norv/Vorerev/App/Services/ToastService.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/StrategiesIndexViewModel.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/StrategyWizardViewModel.h"
#include "Norv/Vorerev/Engine/Hedging/HedgingConfigJson.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Norv::SessionTesting;
using Norv::Testing::ManualUiQueue;
using Norv::Testing::SimulatedBroker;
using Norv::Testing::Home::PumpUntil;
using Norv::Vorerev::App::AppLanguage;
using Norv::Vorerev::App::AppSettingsViewModel;
using Norv::Vorerev::App::AsyncRelayCommand;
using Norv::Vorerev::App::CommandBase;
using Norv::Vorerev::App::Services::StrategyInstanceState;
using Norv::Vorerev::App::ViewModels::Strategies::StrategiesFilter;
using Norv::Vorerev::App::ViewModels::Strategies::StrategiesIndexViewModel;
using Engine::StrategyInstanceStatus;

// Builds the tab's whole service chain afresh for each test and takes it down in reverse. Work is
// split between the UI queue, which a test must pump, and the host, whose clock a test must
// advance; Until does both.
class StrategiesIndexLiveTest : public ::testing::Test {
protected:
    // The broker runs on the rig's host clock, so advancing that one clock moves both the host and
    // the simulated market.
    StrategiesIndexLiveTest() : m_broker(m_rig.HostClock) {
        // The settings start in Simplified Chinese, so the language is fixed before the model is
        // built.
        m_settings.SetLanguage(AppLanguage::English);
        // The order follows the dependencies: the list needs the session, the resume coordinator
        // needs both, and the end guard also needs the leg closer built before it.
        m_session = OpenTwoAccountSession(m_rig, m_broker);
        m_instances = OpenInstancesService(m_rig, m_session, m_ui);
        m_resume = std::make_shared<Svc::InstanceResumeCoordinator>(
            m_rig.Instances, std::make_shared<Repos::ExecutionSetsRepository>(m_rig.Db), m_rig.Orders, m_session,
            m_rig.Host, m_rig.Modal, m_instances, m_rig.Translator, m_rig.Clock, Norv::Base::NullLogger());
        const auto events = std::make_shared<Repos::StrategyEventsRepository>(m_rig.Db);
        m_closer = std::make_shared<Svc::InstanceLegCloser>(m_rig.Instances,
                                                            std::make_shared<Repos::ExecutionSetsRepository>(m_rig.Db),
                                                            m_rig.Orders, events, m_session, m_rig.Clock,
                                                            Norv::Base::NullLogger());
        m_end = std::make_shared<Svc::InstanceEndGuard>(m_rig.Instances, m_rig.Orders, events, m_session, m_closer,
                                                        m_rig.Modal, m_instances, m_rig.Translator, m_rig.Clock,
                                                        Norv::Base::NullLogger());
        StrategiesIndexViewModel::Dependencies deps;
        deps.Session = m_session;
        deps.Instances = m_instances;
        deps.ResumeCoordinator = m_resume;
        deps.EndGuard = m_end;
        deps.Time = m_rig.Clock;
        deps.UiPost = m_ui;
        deps.Toasts = m_toasts;
        deps.Orders = m_rig.Orders;
        deps.Alerts = m_rig.Modal;
        deps.LegCloser = m_closer;
        m_model = std::make_unique<StrategiesIndexViewModel>(&m_settings, deps);
        // As the tab does when it is first shown: the list is read once its load answers.
        auto load = Norv::Testing::ViewModels::Start(m_model->InitializeAsync());
        EXPECT_TRUE(PumpUntil(m_ui.get(), [&] { return load.Result->Done; }));
    }
    // The model goes first because it uses the services below it. Work still running off the UI
    // thread is then finished before the instance service and the session are disposed, and the
    // drain between those two runs what the service's disposal may have posted.
    ~StrategiesIndexLiveTest() override {
        QCoro::waitFor(m_model->DisposeAsync());
        m_model.reset();
        Norv::Testing::Home::FinishOffThreadWork(m_ui.get());
        m_instances->Dispose();
        m_ui->Drain();
        m_session->Dispose();
    }

    // Each poll moves the host clock on by 50 ms before the condition is tested, so timed steps in
    // the host can come due without real waiting. A condition must therefore tolerate being called
    // repeatedly.
    bool Until(const std::function<bool()>& condition) {
        return PumpUntil(m_ui.get(), [&] {
            m_rig.HostClock->Advance(Norv::Base::TimeSpan::FromMilliseconds(50));
            return condition();
        });
    }
    // The command must really be an AsyncRelayCommand, since the cast is unchecked. A failed
    // ASSERT leaves just this helper, not the calling test, so tests still check the resulting
    // state themselves.
    void Run(CommandBase* command, const QString& id) {
        auto run = Norv::Testing::ViewModels::Start(static_cast<AsyncRelayCommand*>(command)->ExecuteAsync(id));
        ASSERT_TRUE(Until([&] { return run.Result->Done; }));
        ASSERT_FALSE(run.Result->Error);
    }
    // Waits for two things that arrive separately: the row in the model and the host reaching
    // WaitingEntry. It uses EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    QString Start() {
        const QString id = QString::fromStdString(StartSampleOnBothAccounts(*m_session, [](Engine::HedgingConfig&) {}));
        EXPECT_TRUE(Until([&] {
            return m_model->FindRow(id) != nullptr &&
                   m_rig.Host->CurrentStatus() == StrategyInstanceStatus::WaitingEntry;
        }));
        return id;
    }
    // Reads the model's filtered list, not the service's, so the result depends on the filter in
    // force.
    QStringList Listed() const {
        QStringList ids;
        for (QObject* row : m_model->Instances()->Rows()) ids << static_cast<Svc::StrategyInstanceItem*>(row)->Id();
        return ids;
    }

    // The rig must stay declared before the broker, because members are built in declaration order
    // and the broker's initializer reads the rig's clock.
    SessionRig m_rig;
    SimulatedBroker m_broker;
    AppSettingsViewModel m_settings;
    std::shared_ptr<ManualUiQueue> m_ui = std::make_shared<ManualUiQueue>();
    std::shared_ptr<Svc::GlobalSession> m_session;
    std::shared_ptr<Svc::StrategyInstancesService> m_instances;
    std::shared_ptr<Svc::InstanceResumeCoordinator> m_resume;
    std::shared_ptr<Svc::InstanceLegCloser> m_closer;
    std::shared_ptr<Svc::InstanceEndGuard> m_end;
    std::shared_ptr<Svc::ToastService> m_toasts = std::make_shared<Svc::ToastService>();
    std::unique_ptr<StrategiesIndexViewModel> m_model;
};

// A started instance becomes a listed, active row; pause, resume and stop reach the real host and
// session, and each step shows in the row, the filters and what may run next.
TEST_F(StrategiesIndexLiveTest, AStartedInstanceIsListedAndItsCommandsDriveTheHost) {
    auto& vm = *m_model;
    ASSERT_TRUE(vm.CanOpenWizard(QStringLiteral("hedging")));
    const QString id = Start();
    EXPECT_EQ(Listed(), QStringList{id});
    EXPECT_TRUE(vm.HasActiveStrategyInstance());
    EXPECT_FALSE(vm.CanOpenWizard(QStringLiteral("hedging"))) << "one instance at a time";
    EXPECT_TRUE(vm.CanPauseInstance(id));
    EXPECT_TRUE(vm.CanStopInstance(id));
    EXPECT_FALSE(vm.CanRestartInstance(id));

    // An instance that waits for its entry belongs under Waiting, so it stays listed here and
    // vanishes under Ended.
    vm.SetFilter(StrategiesFilter::Waiting);
    EXPECT_EQ(Listed(), QStringList{id});
    vm.SetFilter(StrategiesFilter::Ended);
    EXPECT_TRUE(Listed().isEmpty());
    vm.SetFilter(StrategiesFilter::All);

    Run(vm.PauseInstanceCommand(), id);
    ASSERT_TRUE(Until([&] { return m_rig.Host->CurrentStatus() == StrategyInstanceStatus::Paused; }));
    // The same command acts as a toggle: the host is paused now, so this second run has to resume
    // it and bring it back to WaitingEntry.
    Run(vm.PauseInstanceCommand(), id);
    ASSERT_TRUE(Until([&] { return m_rig.Host->CurrentStatus() == StrategyInstanceStatus::WaitingEntry; }));

    Run(vm.StopInstanceCommand(), id);
    auto* row = vm.FindRow(id);
    ASSERT_NE(row, nullptr);
    // The message prints the row's state and the host's side by side, with -1 for a host that has
    // no status, to show which of the two did not arrive.
    ASSERT_TRUE(Until([&] { return row->State() == StrategyInstanceState::Ended; }))
        << "row " << static_cast<int>(row->State()) << " parked " << row->IsParked() << " host "
        << (m_rig.Host->CurrentStatus() ? static_cast<int>(*m_rig.Host->CurrentStatus()) : -1);
    // Polled instead of read at once, so the test does not depend on how soon the model follows
    // the row.
    EXPECT_TRUE(Until([&] { return !vm.HasActiveStrategyInstance(); }));
    EXPECT_TRUE(vm.CanOpenWizard(QStringLiteral("hedging")));
    EXPECT_FALSE(vm.CanPauseInstance(id));
    EXPECT_FALSE(vm.CanStopInstance(id));
    EXPECT_TRUE(vm.CanRestartInstance(id)) << "an ended instance with its configuration restarts";
    vm.SetFilter(StrategiesFilter::Ended);
    EXPECT_EQ(Listed(), QStringList{id});
}

// A command given an id no row has, or another row's, reaches neither the host nor the session.
TEST_F(StrategiesIndexLiveTest, ACommandForAnUnknownIdReachesNothing) {
    auto& vm = *m_model;
    const QString id = Start();
    for (CommandBase* command : {vm.PauseInstanceCommand(), vm.StopInstanceCommand(), vm.ResumeInstanceCommand(),
                                 vm.EndInstanceCommand()}) {
        EXPECT_FALSE(command->CanExecute(QStringLiteral("SI-NONE")));
        // Execute is called although CanExecute has just said no, which proves that the command
        // itself refuses and does not rely on a disabled button.
        command->Execute(QStringLiteral("SI-NONE"));
    }
    // Runs whatever a wrongly accepted command might have posted, so the checks below would see
    // its effect.
    m_ui->Drain();
    EXPECT_EQ(m_rig.Host->CurrentStatus(), StrategyInstanceStatus::WaitingEntry);
    EXPECT_EQ(vm.FindRow(id)->State(), StrategyInstanceState::Waiting);
    EXPECT_EQ(Listed(), QStringList{id});
}

// Restarting an ended instance opens the wizard loaded from its stored configuration; its two
// accounts are still bound here, so the legs come back filled and no banner shows.
TEST_F(StrategiesIndexLiveTest, RestartingAnEndedInstanceLoadsItsConfigurationIntoTheWizard) {
    auto& vm = *m_model;
    const QString id = Start();
    Run(vm.StopInstanceCommand(), id);
    ASSERT_TRUE(Until([&] { return vm.CanRestartInstance(id); }));
    // The detail is opened first so that the restart has something to close; the wizard must take
    // its place.
    vm.OpenInstance(id);
    ASSERT_TRUE(vm.IsInstanceOpen());
    vm.RestartInstanceCommand()->Execute(id);
    EXPECT_FALSE(vm.IsInstanceOpen());
    ASSERT_TRUE(vm.IsWizardOpen());
    auto* wizard = vm.Wizard();
    ASSERT_NE(wizard, nullptr);
    EXPECT_TRUE(wizard->ErrorMessage().isEmpty()) << wizard->ErrorMessage().toStdString();
    ASSERT_NE(wizard->LegA()->Account(), nullptr);
    EXPECT_EQ(wizard->LegA()->Account()->AccountId(), QStringLiteral("acc-a"));
    ASSERT_NE(wizard->LegB()->Account(), nullptr);
    EXPECT_EQ(wizard->LegB()->Account()->AccountId(), QStringLiteral("acc-b"));
}

} // namespace
