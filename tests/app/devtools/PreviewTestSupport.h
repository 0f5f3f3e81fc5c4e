#pragma once

// What the strategies preview's tests put under it: a real Strategy tab model over an instance
// list the test fills, and a developer-tools service that records what the panel asks for.
#include "HomeTestSupport.h"
#include "InstanceTestSupport.h"

#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Testing/ManualUiQueue.h"
#include "Norv/Testing/StrategyTabStandIns.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/DevTools/IStrategyDevTools.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstanceItem.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/StrategiesIndexViewModel.h"

#include <memory>
#include <string>
#include <vector>

namespace Norv::Testing::DevTools {

class RecordingDevTools final : public Norv::Vorerev::App::DevTools::IStrategyDevTools {
public:
    std::vector<std::string> Calls;
    void ApplyStatus(const QString& id, Norv::Vorerev::Engine::StrategyInstanceStatus status) override {
        Calls.push_back("apply " + id.toStdString() + " " + Norv::Vorerev::Engine::ToString(status));
    }
    void StopInstance(const QString& id) override { Calls.push_back("stop " + id.toStdString()); }
    void CreateFakeInstance(const QString& id, const QString& typeCode) override {
        Calls.push_back("create " + id.toStdString() + " " + typeCode.toStdString());
    }
};

// The list model's services: a session without accounts, the list, a hand-driven clock and UI
// queue. The owner finishes the off-thread work (FinishOffThreadWork) before the models go.
struct PreviewIndexServices {
    std::shared_ptr<Norv::Base::ManualTimeProvider> Clock =
        std::make_shared<Norv::Base::ManualTimeProvider>(Norv::Base::Instant::FromUtc(2026, 3, 2, 9));
    std::shared_ptr<ManualUiQueue> Ui = std::make_shared<ManualUiQueue>();
    std::shared_ptr<Instance::ScriptedSession> Session = std::make_shared<Instance::ScriptedSession>();
    std::shared_ptr<ListedInstances> Instances = std::make_shared<ListedInstances>();

    // A new list model over these services; the settings are not owned.
    std::shared_ptr<Norv::Vorerev::App::ViewModels::Strategies::StrategiesIndexViewModel> MakeIndex(
        Norv::Vorerev::App::AppSettingsViewModel* settings) const {
        return std::make_shared<Norv::Vorerev::App::ViewModels::Strategies::StrategiesIndexViewModel>(
            settings, Norv::Vorerev::App::ViewModels::Strategies::StrategiesIndexViewModel::Dependencies{
                          Session, Instances, std::make_shared<NoResume>(), std::make_shared<NoEnd>(), Clock, Ui,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
    }

    // An instance appended to the list (started at the clock's time), owned by the list.
    Norv::Vorerev::App::Services::StrategyInstanceItem* Add(
        const QString& id,
        Norv::Vorerev::App::Services::StrategyInstanceState state =
            Norv::Vorerev::App::Services::StrategyInstanceState::Waiting) const {
        auto* row = new Norv::Vorerev::App::Services::StrategyInstanceItem(Instances.get());
        row->SetId(id);
        row->SetTypeCode(QStringLiteral("multi_account_hedge_arbitrage"));
        row->SetSymbol(QStringLiteral("XAUUSD"));
        row->SetStartedAtUtc(Clock->GetUtcNow());
        row->SetState(state);
        Instances->Instances()->Append(row);
        return row;
    }

    void FinishOffThreadWork() const { Home::FinishOffThreadWork(Ui.get()); }
};

} // namespace Norv::Testing::DevTools
