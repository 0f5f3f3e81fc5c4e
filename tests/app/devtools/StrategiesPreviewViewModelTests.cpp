// The strategies preview over a real Strategy tab model whose instance list the test fills.
#include "PreviewTestSupport.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Testing/NotifyRecorder.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/DevTools/StrategiesPreviewViewModel.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstanceItem.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace Svc = Norv::Vorerev::App::Services;
using Norv::Testing::DevTools::PreviewIndexServices;
using Norv::Testing::DevTools::RecordingDevTools;
using Norv::Vorerev::App::DevTools::DevToolInstanceRow;
using Norv::Vorerev::App::DevTools::IStrategyDevTools;
using Norv::Vorerev::App::DevTools::StrategiesPreviewViewModel;
using Norv::Vorerev::App::ViewModels::Strategies::StrategiesFilter;
using Norv::Vorerev::App::ViewModels::Strategies::StrategiesIndexViewModel;
using Status = Norv::Vorerev::Engine::StrategyInstanceStatus;

// Instances can be added before or after Make, which builds the preview and hands it the list
// model. m_index is only a borrowed pointer into what m_preview owns, so it must not be used once
// m_preview is reset.
class StrategiesPreviewTest : public ::testing::Test {
protected:
    StrategiesPreviewTest() { m_settings.SetLanguage(Norv::Vorerev::App::AppLanguage::English); }
    // m_preview is null when a test never called Make or has already reset it. Otherwise disposal
    // is waited for here, while m_services and m_settings still exist, and only then is the
    // remaining off-thread work finished.
    ~StrategiesPreviewTest() override {
        if (m_preview) {
            QCoro::waitFor(m_preview->DisposeAsync());
        }
        m_services.FinishOffThreadWork();
    }

    // A null devTools is a valid argument and stands for an application without the service. The
    // load is checked with EXPECT_TRUE because the ASSERT macros return without a value and so
    // cannot be used in a function that returns a reference.
    StrategiesPreviewViewModel& Make(std::shared_ptr<IStrategyDevTools> devTools) {
        auto index = m_services.MakeIndex(&m_settings);
        // The raw pointer has to be taken before the move below, which leaves index empty.
        m_index = index.get();
        m_preview = std::make_unique<StrategiesPreviewViewModel>(std::move(index), std::move(devTools));
        // The list's first load, which the preview starts, answers.
        EXPECT_TRUE(Norv::Testing::Home::PumpUntil(m_services.Ui.get(), [&] {
            return m_index->InstancesReadState() != Norv::Vorerev::App::LedgerReadState::Reading;
        }));
        return *m_preview;
    }
    Svc::StrategyInstanceItem* Add(const QString& id) { return m_services.Add(id); }
    QStringList RowIds() const {
        QStringList ids;
        // The cast is unchecked: it relies on the row list holding nothing but DevToolInstanceRow
        // objects.
        for (QObject* row : m_preview->Rows()->Rows()) {
            ids << static_cast<DevToolInstanceRow*>(row)->InstanceId();
        }
        return ids;
    }

    // Members are destroyed in reverse order, so the preview goes before the services and the
    // settings whose address its list model was given. Keep m_preview last.
    Norv::Vorerev::App::AppSettingsViewModel m_settings;
    PreviewIndexServices m_services;
    StrategiesIndexViewModel* m_index = nullptr;
    std::unique_ptr<StrategiesPreviewViewModel> m_preview;
};

TEST_F(StrategiesPreviewTest, StartsWithItsDefaultsAndRefusesAMissingListModel) {
    // The inner catch checks which argument was refused and throws again, so that the outer
    // EXPECT_THROW still sees the exception. Both arguments are null, yet only the list model is
    // reported, since a null service is allowed.
    EXPECT_THROW(
        {
            try {
                StrategiesPreviewViewModel(nullptr, nullptr);
            } catch (const Norv::Base::ArgumentNullException& e) {
                EXPECT_EQ(e.ParamName(), "indexVm");
                throw;
            }
        },
        Norv::Base::ArgumentNullException);

    auto& vm = Make(nullptr);
    EXPECT_FALSE(vm.HasDevTools());
    EXPECT_EQ(vm.IndexVm(), m_index);
    EXPECT_EQ(vm.NewInstanceId(), "INST-DEV-1");
    EXPECT_EQ(vm.NewInstanceTypeCode(), "multi_account_hedge_arbitrage");
    QStringList names;
    // The options arrive as numbers inside variants and are turned back into names, so the
    // comparison below fixes both their set and their order.
    for (const QVariant& option : vm.TargetStatusOptions()) {
        names << StrategiesPreviewViewModel::statusName(option.toInt());
    }
    EXPECT_EQ(names, (QStringList{"Initializing", "WaitingEntry", "Cooldown", "Paused", "Opening", "Hedging", "Closing",
                                  "Stopping", "Finished", "Failed", "Interrupted", "Cancelled"}));
    // Without the service nothing can run.
    Add("A");
    EXPECT_FALSE(vm.ApplyStatusCommand()->CanExecute(QVariant::fromValue<QObject*>(vm.RowAt(0))));
    EXPECT_FALSE(vm.CreateFakeInstanceCommand()->CanExecute());
}

TEST_F(StrategiesPreviewTest, RowsFollowTheListAndKeepTheirChoiceByInstanceId) {
    Add("A");
    auto& vm = Make(std::make_shared<RecordingDevTools>());
    EXPECT_TRUE(vm.HasDevTools());
    ASSERT_EQ(RowIds(), QStringList{"A"});
    EXPECT_EQ(vm.RowAt(0)->SelectedTargetStatus(), Status::Hedging);
    // Kept to compare addresses later: adding B must leave the row object of A in place, because
    // the chosen status is held by that object.
    DevToolInstanceRow* first = vm.RowAt(0);
    first->SetSelectedTargetStatus(Status::Paused);

    Add("B");
    ASSERT_EQ(RowIds(), (QStringList{"A", "B"}));
    EXPECT_EQ(vm.RowAt(0), first);
    EXPECT_EQ(first->SelectedTargetStatus(), Status::Paused);
    EXPECT_EQ(vm.RowAt(1)->SelectedTargetStatus(), Status::Hedging);
    EXPECT_EQ(vm.RowAt(1)->Item()->Id(), "B");

    // The list model's own list decides: a filter that drops A drops its row.
    m_index->SetFilter(StrategiesFilter::Ended);
    EXPECT_TRUE(RowIds().isEmpty());
    m_index->SetFilter(StrategiesFilter::All);
    EXPECT_EQ(RowIds(), (QStringList{"A", "B"}));
    // A was set to Paused before the filter dropped it. Its row comes back with the default
    // Hedging, so a choice lasts only as long as its instance stays in the filtered list.
    EXPECT_EQ(vm.RowAt(0)->SelectedTargetStatus(), Status::Hedging);
}

TEST_F(StrategiesPreviewTest, PanelCommandsReachTheDevToolsWithTheRow) {
    Add("A");
    auto devTools = std::make_shared<RecordingDevTools>();
    auto& vm = Make(devTools);
    // Commands take the row as a QObject pointer inside a variant, the same form in which QML
    // would pass it.
    const QVariant row = QVariant::fromValue<QObject*>(vm.RowAt(0));
    vm.RowAt(0)->SetSelectedTargetStatus(Status::Closing);
    ASSERT_TRUE(vm.ApplyStatusCommand()->CanExecute(row));
    // An empty variant carries no row, so there is no instance to act on and the command refuses.
    EXPECT_FALSE(vm.ApplyStatusCommand()->CanExecute(QVariant()));
    vm.ApplyStatusCommand()->Execute(row);
    vm.StopInstanceCommand()->Execute(row);
    vm.SetNewInstanceTypeCode(QStringLiteral("custom"));
    vm.CreateFakeInstanceCommand()->Execute();
    // An id of blanks alone counts as empty. Execute is still called after the refusal to show
    // that it asks the predicate itself: the recorded calls hold one create, not two.
    vm.SetNewInstanceId(QStringLiteral("   "));
    EXPECT_FALSE(vm.CreateFakeInstanceCommand()->CanExecute());
    vm.CreateFakeInstanceCommand()->Execute();
    EXPECT_EQ(devTools->Calls, (std::vector<std::string>{"apply A Closing", "stop A", "create INST-DEV-1 custom"}));
}

TEST_F(StrategiesPreviewTest, OnlyANewInstanceIdAsksTheCreateCommandAgain) {
    auto& vm = Make(std::make_shared<RecordingDevTools>());
    // The spy and the recorder are attached after Make, so notifications from the first load are
    // not counted.
    QSignalSpy asked(vm.CreateFakeInstanceCommand(), &Norv::Vorerev::App::CommandBase::CanExecuteChanged);
    Norv::Testing::NotifyRecorder recorder(&vm);
    // This is already the default id, so the setter must stay silent; a repeated value raises
    // neither the property notification nor CanExecuteChanged.
    vm.SetNewInstanceId(QStringLiteral("INST-DEV-1"));
    EXPECT_EQ(asked.count(), 0);
    vm.SetNewInstanceId(QStringLiteral("INST-DEV-2"));
    EXPECT_EQ(asked.count(), 1);
    // The type code plays no part in whether creating is allowed. Its first change notifies the
    // property but leaves the command's count at 1, and the repeat does nothing at all.
    vm.SetNewInstanceTypeCode(QStringLiteral("other"));
    vm.SetNewInstanceTypeCode(QStringLiteral("other"));
    EXPECT_EQ(asked.count(), 1);
    EXPECT_EQ(recorder.Names(), (QStringList{"NewInstanceId", "NewInstanceTypeCode"}));
}

TEST_F(StrategiesPreviewTest, RowStatusTakesOnlyANumberThatNamesAStatus) {
    Add("A");
    auto& vm = Make(nullptr);
    DevToolInstanceRow* row = vm.RowAt(0);
    Norv::Testing::NotifyRecorder recorder(row);
    // Written through the Qt property, as QML does, where the value is a plain int. Hedging is the
    // current value and 99 names no status, so neither write may change the row or notify.
    row->setProperty("SelectedTargetStatus", static_cast<int>(Status::Hedging));
    row->setProperty("SelectedTargetStatus", 99);
    EXPECT_TRUE(recorder.Names().isEmpty());
    row->setProperty("SelectedTargetStatus", static_cast<int>(Status::Failed));
    EXPECT_EQ(recorder.Names(), QStringList{"SelectedTargetStatus"});
    EXPECT_EQ(row->SelectedTargetStatus(), Status::Failed);
}

TEST_F(StrategiesPreviewTest, DisposingThePreviewDisposesTheListModel) {
    auto& vm = Make(nullptr);
    QCoro::waitFor(vm.DisposeAsync());
    // Disposal ends the list model but does not destroy it, since m_preview still owns it. That is
    // why m_index can still be asked here and answers with an exception.
    EXPECT_THROW((void)m_index->LifetimeToken(), Norv::Base::ObjectDisposedException);
    // With m_preview empty, the fixture's destructor skips its own disposal.
    m_preview.reset();
}

} // namespace
