// What the wizard view's tests and gallery pages reach as WizardModels (import
// Norv.Testing.Wizard): the real wizard view model over the real session, whose two bound
// accounts ("acc-a" at Alpha Ltd, "acc-b" at Beta Ltd) run on FakePlatforms and connect at once.
#include "FoundationQmlHost.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/ViewModels/Strategies/StrategyWizardViewModel.h"

#ifndef Q_MOC_RUN
#include "../app/services/SessionTestSupport.h"
#include "Norv/Vorerev/App/RunOffUiThread.h"
#include "Norv/Vorerev/App/UiPost.h"
#endif

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

#include <memory>

namespace Norv::Testing {

class WizardRig final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* wizard READ Wizard CONSTANT)
    Q_PROPERTY(int startedCount READ StartedCount NOTIFY startedCountChanged)
public:
    WizardRig(Norv::Vorerev::App::AppSettingsViewModel* settings, bool legC, QObject* parent) : QObject(parent) {
        using namespace Norv::SessionTesting;
        m_rig = std::make_unique<SessionRig>();
        m_rig->Factory->OnCreate = [](const Repos::BrokerAccountRecord& record, FakePlatform& platform) {
            platform.SetSymbols({Engine::Testing::SampleSymbolInfo("XAUUSD"), Engine::Testing::SampleSymbolInfo("XAUUSD.m")});
            platform.SetAccountInfo(Figures(record.Id, false));
        };
        int minute = 0;
        for (const auto& [id, company] : {std::pair{"acc-a", "Alpha Ltd"}, std::pair{"acc-b", "Beta Ltd"},
                                          std::pair{"acc-c", "Gamma Ltd"}}) {
            Repos::BrokerAccountRecord row;
            row.Id = id;
            row.DisplayName = id;
            row.CompanyName = company;
            row.Platform = "mt4";
            row.Server = std::string(company) + "-Live";
            row.Login = "70" + std::to_string(++minute);
            row.CreatedAt = row.UpdatedAt = T0 + TimeSpan::FromMinutes(minute);
            m_rig->RealAccounts->Insert(row);
        }
        m_rig->Session->Initialize();
        m_rig->Session->WaitForAutoConnect();
        Norv::Vorerev::App::Services::StrategyCatalogItem catalog;
        catalog.Id = "hedging";
        catalog.Name = "Cross-broker hedge";
        catalog.Tagline = "Two accounts, one product, opposite sides";
        catalog.Available = true;
        m_wizard = new Norv::Vorerev::App::ViewModels::Strategies::StrategyWizardViewModel(
            settings, catalog, m_rig->Session, m_rig->Clock, std::make_shared<Norv::Vorerev::App::QtUiPost>(this),
            [] {}, QTimeZone::utc(), this);
        m_wizard->SetStartServices(m_rig->Modal, [this](const std::string&) {
            ++m_started;
            emit startedCountChanged();
        });
        if (legC) m_wizard->SetUseLegC(true);
    }
    ~WizardRig() override {
        delete m_wizard;
        Norv::Vorerev::App::WaitForOffThreadCalls(std::chrono::seconds(60));
    }

    QObject* Wizard() const { return m_wizard; }
    int StartedCount() const { return m_started; }

    // Legs A and B on "acc-a" and "acc-b", XAUUSD at 0.10 lot.
    Q_INVOKABLE void fillLegs() {
        for (auto* account : m_wizard->LegA()->EligibleAccounts()) {
            if (account->AccountId() == QLatin1String("acc-a")) m_wizard->LegA()->SetAccount(account);
            if (account->AccountId() == QLatin1String("acc-b")) m_wizard->LegB()->SetAccount(account);
        }
        m_wizard->LegA()->SetSymbol(QStringLiteral("XAUUSD"));
        m_wizard->LegB()->SetSymbol(QStringLiteral("XAUUSD.m"));
        FinishReads();
    }
    // Leg C on "acc-c", XAUUSD.
    Q_INVOKABLE void fillLegC() {
        for (auto* account : m_wizard->LegC()->EligibleAccounts()) {
            if (account->AccountId() == QLatin1String("acc-c")) m_wizard->LegC()->SetAccount(account);
        }
        m_wizard->LegC()->SetSymbol(QStringLiteral("XAUUSD"));
        FinishReads();
    }
    // Both accounts report figures that pass the account check (or, with `investor`, not).
    Q_INVOKABLE void setTradeable(bool investor) {
        for (const char* id : {"acc-a", "acc-b"}) {
            auto platform = m_rig->Fake(m_rig->Session->GetAccountApi(Norv::Vorerev::Core::AccountId(id)));
            platform->SetAccountInfo(Figures(id, investor));
        }
    }

signals:
    void startedCountChanged();

private:
    static Norv::Vorerev::Platforms::Abstractions::BrokerAccountInfo Figures(const std::string& id, bool investor) {
        Norv::Vorerev::Platforms::Abstractions::BrokerAccountInfo info;
        info.Balance = {Norv::Base::Decimal(10000), "USD"};
        info.Equity = {Norv::Base::Decimal(10000), "USD"};
        info.FreeMargin = {Norv::Base::Decimal(10000), "USD"};
        info.Tradeable = true;
        info.BaseCurrencyKnown = true;
        info.IsInvestor = investor;
        info.AccountId = Norv::Vorerev::Core::AccountId(id);
        return info;
    }
    // The wizard reads a leg's account when the leg takes it: its answer is in before the
    // test or the gallery looks, so what they see does not hang on a worker's timing.
    static void FinishReads() {
        for (int round = 0; round < 10; ++round) {
            Norv::Vorerev::App::WaitForOffThreadCalls(std::chrono::seconds(60));
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents();
            const auto counts = Norv::Vorerev::App::CountOffThreadCalls();
            if (counts.Started == counts.Resumed) return;
        }
    }

private:
    std::unique_ptr<Norv::SessionTesting::SessionRig> m_rig;
    Norv::Vorerev::App::ViewModels::Strategies::StrategyWizardViewModel* m_wizard = nullptr;
    int m_started = 0;
};

class WizardModels final : public QObject {
    Q_OBJECT
public:
    explicit WizardModels(QQmlEngine* engine) : m_engine(engine) {}

    // A new rig owned by `owner`, over the engine's settings object so language switches reach it.
    Q_INVOKABLE QObject* rig(QObject* owner, bool legC) const {
        return new WizardRig(Norv::Vorerev::App::FoundationQmlHost::InstalledSettings(m_engine), legC, owner);
    }

private:
    QPointer<QQmlEngine> m_engine;
};

} // namespace Norv::Testing

namespace {

void RegisterWizardModelsTestTypes() {
    qmlRegisterSingletonType<Norv::Testing::WizardModels>(
        "Norv.Testing.Wizard", 1, 0, "WizardModels",
        [](QQmlEngine* engine, QJSEngine*) -> QObject* { return new Norv::Testing::WizardModels(engine); });
}
Q_CONSTRUCTOR_FUNCTION(RegisterWizardModelsTestTypes)

} // namespace

#include "WizardModelsTestTypes.moc"
