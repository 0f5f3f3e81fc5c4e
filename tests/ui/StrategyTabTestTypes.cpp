// What the Strategy tab's view tests and gallery pages reach as StrategyTab (import
// Norv.Testing.Strategies): the real tab view model over a list of instance rows the test fills
// and a scripted strategy host, with counters of what reached the resume and end services.
#include "FoundationQmlHost.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/RowListModel.h"
#include "Norv/Vorerev/App/Services/Instances/IStrategyInstancesService.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyAccount.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstanceItem.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/StrategiesIndexViewModel.h"
#include "Norv/Testing/StrategyTabStandIns.h"
#include "../app/viewmodels/InstanceTestSupport.h"
#include "../engine/HedgingConfigSamples.h"

#ifndef Q_MOC_RUN
#include "Norv/Base/ManualTimeProvider.h"
#endif

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

#include <memory>
#include <vector>

namespace Norv::Testing {

namespace Svc = Norv::Vorerev::App::Services;
namespace Strategies = Norv::Vorerev::App::ViewModels::Strategies;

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

// One tab view model with its stand-in services; made by StrategyTab.create, owned by `owner`.
class StrategyTabFixture final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* model READ Model CONSTANT)
public:
    StrategyTabFixture(Norv::Vorerev::App::AppSettingsViewModel* settings, QObject* owner) : QObject(owner) {
        Strategies::StrategiesIndexViewModel::Dependencies deps;
        deps.Session = m_session;
        deps.Instances = m_service;
        deps.ResumeCoordinator = m_resume;
        deps.EndGuard = m_end;
        deps.Time = m_clock;
        deps.UiPost = std::make_shared<Norv::Vorerev::App::QtUiPost>(this);
        m_model = new Strategies::StrategiesIndexViewModel(settings, deps, this);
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
    Q_INVOKABLE void setRecoverable(const QString& id, bool value) {
        if (auto* row = m_model->FindRow(id)) row->SetIsEndedRecoverable(value);
    }
    // The host runs that instance in the given engine status ("" for none).
    Q_INVOKABLE void host(const QString& id, int status) {
        m_session->Host->Hold(id.isEmpty() ? std::nullopt : std::optional<std::string>(id.toStdString()),
                              static_cast<Norv::Vorerev::Engine::StrategyInstanceStatus>(status));
        m_model->RefreshDerivedFromSource();
    }
    Q_INVOKABLE void openInstance(const QString& id) { m_model->OpenInstance(id); }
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
    Strategies::StrategiesIndexViewModel* m_model = nullptr;
};

class StrategyTab final : public QObject {
    Q_OBJECT
public:
    explicit StrategyTab(QQmlEngine* engine) : m_engine(engine) {}

    // A tab view model over the engine's settings object, so language switches reach it.
    Q_INVOKABLE QObject* create(QObject* owner) const {
        return new StrategyTabFixture(Norv::Vorerev::App::FoundationQmlHost::InstalledSettings(m_engine), owner);
    }

private:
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
