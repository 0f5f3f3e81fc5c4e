// What the shell's view tests and gallery page reach as ShellModels (import
// Norv.Testing.Shell): a real shell view model over a session without accounts, the sample
// history and the engine's settings object. Nothing it holds signs out, opens or loads.
#include "FoundationQmlHost.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/RelayCommand.h"
#include "Norv/Vorerev/App/RowListModel.h"
#include "Norv/Vorerev/App/Services/Instances/IStrategyInstancesService.h"
#include "Norv/Vorerev/App/Services/Instances/StrategyInstanceItem.h"
#include "Norv/Vorerev/App/ViewModels/AppSettingsScreenSettings.h"
#include "Norv/Vorerev/App/ViewModels/History/ExecutionLogViewModel.h"
#include "Norv/Vorerev/App/ViewModels/History/StubExecutionLogReader.h"
#include "Norv/Vorerev/App/ViewModels/SettingsViewModel.h"
#include "Norv/Vorerev/App/ViewModels/ShellViewModel.h"
#include "Norv/Vorerev/Platforms/Mt4/Mt4SymbolDirectory.h"
#include "../app/services/FakeAccountsSession.h"
#include "Norv/Testing/StrategyTabStandIns.h"

#ifndef Q_MOC_RUN
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Vorerev/App/Services/Ledger/LedgerHealthMonitor.h"
#include "Norv/Vorerev/App/UiPost.h"
#include "Norv/Vorerev/App/ViewModels/LedgerHealthViewModel.h"
#include "Norv/Vorerev/App/ViewModels/UnrecordedOrdersViewModel.h"
#include "Norv/Vorerev/Engine/Resume/UnrecordedBrokerOrders.h"
#endif

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Norv::Testing {

namespace ShellStandIns {

class NoFeedback final : public Norv::Vorerev::App::ViewModels::Dialogs::ISupportFeedbackOpener {
public:
    QCoro::Task<void> OpenAsync() override { co_return; }
};

} // namespace ShellStandIns

class ShellModels final : public QObject {
    Q_OBJECT
public:
    explicit ShellModels(QQmlEngine* engine) : m_engine(engine) {}
    ~ShellModels() override = default;

    // A shell of a signed-in user with `tab` selected (0 Home, 1 Strategy, 2 History, 3 Mine).
    Q_INVOKABLE QObject* shell(int tab) { return MakeShell(tab, false); }

    // A shell whose ledger banner reads the ledger as setLedger leaves it, on a clock advanced
    // by advanceLedgerClock.
    Q_INVOKABLE QObject* shellWithLedgerBanner() { return MakeShell(0, true); }
    // A shell whose list of orders the ledger does not hold reads what listUnrecorded leaves, on
    // the clock advanceLedgerClock moves.
    Q_INVOKABLE QObject* shellWithUnrecordedOrders() { return MakeShell(0, false, true); }
    // Adds an order to an account's list as a sweep would ("Buy" or "Sell").
    Q_INVOKABLE void listUnrecorded(const QString& account, const QString& ticket, const QString& side,
                                    const QString& lots) {
        using namespace Norv::Vorerev;
        const Core::AccountId id(account.toStdString());
        auto orders = Engine::UnrecordedBrokerOrders::Of(id);
        Engine::UnrecordedBrokerOrder order;
        order.Account = id;
        order.Ticket = Core::OrderId(ticket.toStdString());
        order.Symbol = Core::Symbol("XAUUSD");
        order.Side = side == QStringLiteral("Sell") ? Platforms::Abstractions::OrderSide::Sell
                                                    : Platforms::Abstractions::OrderSide::Buy;
        order.Lots = *Norv::Base::Decimal::TryParse(lots.toStdString());
        orders.push_back(order);
        Engine::UnrecordedBrokerOrders::Replace(id, std::move(orders));
    }
    Q_INVOKABLE void clearUnrecorded() { Norv::Vorerev::Engine::UnrecordedBrokerOrders::Forget(); }
    // unstored: kept writes refused as a full disk (0: none); damaged; shortfall: the data
    // folder short of room.
    Q_INVOKABLE void setLedger(int unstored, bool damaged, bool shortfall) {
        using namespace Norv::Vorerev;
        std::lock_guard guard(m_ledger->Lock);
        m_ledger->Unstored.clear();
        if (unstored > 0) {
            Engine::UnstoredLedgerWrites kept;
            kept.InstanceId = "inst-1";
            kept.Count = static_cast<std::size_t>(unstored);
            kept.Refusal = State::LedgerRefusal{State::LedgerRefusalCause::DiskFull, "database or disk is full"};
            m_ledger->Unstored.push_back(kept);
        }
        m_ledger->Damage = damaged ? std::optional(State::LedgerRefusal{State::LedgerRefusalCause::Damaged,
                                                                        "database disk image is malformed"})
                                   : std::nullopt;
        m_ledger->Shortfall = shortfall ? std::optional(State::StateStorageShortfall{"/data/vorerev", 1048576, 9437184})
                                        : std::nullopt;
    }
    Q_INVOKABLE void advanceLedgerClock(int seconds) {
        if (m_ledgerClock) m_ledgerClock->Advance(Norv::Base::TimeSpan::FromSeconds(seconds));
    }

private:
    QObject* MakeShell(int tab, bool withLedgerBanner, bool withUnrecordedOrders = false) {
        using namespace Norv::Vorerev::App;
        namespace Vm = Norv::Vorerev::App::ViewModels;
        auto clock = std::make_shared<Norv::Base::ManualTimeProvider>(Norv::Base::Instant::FromUtc(2026, 5, 8, 6, 0, 0));
        auto settings = Settings();

        auto reader = std::make_shared<Vm::StubExecutionLogReader>(clock);
        auto history = std::make_shared<Vm::ExecutionLogViewModel>(reader, clock, Norv::Base::NullLogger(), settings);
        Services::ExecutionLogQuery query;
        query.Since = history->ComputeSince();
        query.MaxSets = Vm::ExecutionLogViewModel::MaxSets;
        history->ApplySnapshot(reader->Load(query));

        Norv::Vorerev::Core::MarketData::MarketBootstrap bootstrap;
        bootstrap.UserId = "n7Kp2xQa9L";
        bootstrap.WalletAddress = "0x71C7656EC7ab88b098defB751B7401B5f6d8976F";
        bootstrap.DisplayName = "0x71C7656EC7ab88b098defB751B7401B5f6d8976F";
        Norv::Vorerev::Auth::Identity::TokenSet tokens;
        tokens.UserSubjectId = "n7Kp2xQa9L";

        Vm::ShellViewModel::Dependencies deps;
        deps.AuthSession = std::make_shared<Norv::Vorerev::Auth::ShellSession>(tokens, bootstrap, 0);
        deps.Settings = settings;
        deps.BrokerSession = std::make_shared<Norv::SessionTesting::FakeAccountsSession>();
        deps.BrokerDirectory = std::make_shared<Norv::Vorerev::Platforms::Mt4::Mt4SymbolDirectory>();
        deps.TimeProvider = clock;
        m_logout.push_back(std::make_unique<RelayCommand>([] {}));
        deps.LogoutCommand = m_logout.back().get();
        deps.StrategiesIndex.Model = std::make_shared<ViewModelBase>();
        deps.ExecutionLog = history;
        deps.InstancesService = std::make_shared<ListedInstances>();
        deps.Diagnostics = std::make_shared<Vm::SettingsViewModel>(settings, std::make_shared<ShellStandIns::NoFeedback>());
        if (withLedgerBanner) {
            Vm::LedgerHealthViewModel::Dependencies health;
            health.Clock = clock;
            health.Sources = m_ledger->Sources();
            health.Translator = std::shared_ptr<const ITranslator>(FoundationQmlHost::InstalledSettings(m_engine),
                                                                   [](const ITranslator*) {});
            health.Ui = std::make_shared<QtUiPost>();
            deps.LedgerHealth = std::make_shared<Vm::LedgerHealthViewModel>(std::move(health));
            m_ledgerClock = clock;
        }
        if (withUnrecordedOrders) {
            Vm::UnrecordedOrdersViewModel::Dependencies unrecorded;
            unrecorded.Clock = clock;
            unrecorded.Translator = std::shared_ptr<const ITranslator>(FoundationQmlHost::InstalledSettings(m_engine),
                                                                       [](const ITranslator*) {});
            unrecorded.Ui = std::make_shared<QtUiPost>();
            deps.UnrecordedOrders = std::make_shared<Vm::UnrecordedOrdersViewModel>(std::move(unrecorded));
            m_ledgerClock = clock;
        }
        auto shell = std::make_shared<Vm::ShellViewModel>(std::move(deps));
        shell->SetSelectedTabValue(tab);
        QQmlEngine::setObjectOwnership(shell.get(), QQmlEngine::CppOwnership);
        m_shells.push_back(shell);
        return shell.get();
    }

    std::shared_ptr<Norv::Vorerev::App::ViewModels::IScreenSettings> Settings() const {
        using namespace Norv::Vorerev::App;
        // The engine's host owns the settings object.
        std::shared_ptr<AppSettingsViewModel> settings(FoundationQmlHost::InstalledSettings(m_engine),
                                                       [](AppSettingsViewModel*) {});
        return std::make_shared<ViewModels::AppSettingsScreenSettings>(std::move(settings));
    }

    struct LedgerStandIn {
        std::mutex Lock;
        std::vector<Norv::Vorerev::Engine::UnstoredLedgerWrites> Unstored;
        std::optional<Norv::Vorerev::State::LedgerRefusal> Damage;
        std::optional<Norv::Vorerev::State::StateStorageShortfall> Shortfall;

        Norv::Vorerev::App::Services::LedgerHealthMonitor::Sources Sources() {
            Norv::Vorerev::App::Services::LedgerHealthMonitor::Sources sources;
            sources.Unstored = [this] { std::lock_guard g(Lock); return Unstored; };
            sources.Damage = [this] { std::lock_guard g(Lock); return Damage; };
            sources.Shortfall = [this] { std::lock_guard g(Lock); return Shortfall; };
            return sources;
        }
    };

    QPointer<QQmlEngine> m_engine;
    // Declared before the shells, so the banners reading it go first.
    std::shared_ptr<LedgerStandIn> m_ledger = std::make_shared<LedgerStandIn>();
    std::shared_ptr<Norv::Base::ManualTimeProvider> m_ledgerClock;
    std::vector<std::unique_ptr<Norv::Vorerev::App::RelayCommand>> m_logout;
    std::vector<std::shared_ptr<Norv::Vorerev::App::ViewModels::ShellViewModel>> m_shells;
};

} // namespace Norv::Testing

namespace {

void RegisterShellModelsTestTypes() {
    qmlRegisterSingletonType<Norv::Testing::ShellModels>(
        "Norv.Testing.Shell", 1, 0, "ShellModels",
        [](QQmlEngine* engine, QJSEngine*) -> QObject* { return new Norv::Testing::ShellModels(engine); });
}
Q_CONSTRUCTOR_FUNCTION(RegisterShellModelsTestTypes)

} // namespace

#include "ShellModelsTestTypes.moc"
