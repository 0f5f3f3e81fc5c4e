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
#include "Norv/Base/Configuration.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Testing/TempDir.h"
#include "Norv/Vorerev/App/IShutdownSequence.h"
#include "Norv/Vorerev/App/Services/ToastService.h"
#include "Norv/Vorerev/App/Services/Updates/AppUpdateService.h"
#include "Norv/Vorerev/App/Services/Updates/FeedUpdater.h"
#include "Norv/Vorerev/App/Services/Updates/UpdateBackgroundChecker.h"
#include "Norv/Vorerev/App/Services/Updates/UpdateNotifier.h"
#include "Norv/Vorerev/App/Updater/InstallLayout.h"
#include "Norv/Vorerev/Tools/Backend/LocalBackendServer.h"
#include <openssl/evp.h>
#include <stop_token>
#include <thread>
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

// Satisfies the settings view model's need for a feedback opener; the task finishes without
// showing anything.
class NoFeedback final : public Norv::Vorerev::App::ViewModels::Dialogs::ISupportFeedbackOpener {
public:
    QCoro::Task<void> OpenAsync() override { co_return; }
};

// Kept from moc, which reads the raw strings below as code.
#ifndef Q_MOC_RUN
// What the apply would do once the update service has checked everything: each step is noted
// instead (the orderly shut-down, the helper's start, the process's end).
struct UpdateSteps {
    // updateSteps takes the same lock while it copies the list, so a step may be noted on a
    // different thread from the one that reads.
    std::mutex Lock;
    QStringList Steps;
    void Add(const QString& step) {
        std::lock_guard guard(Lock);
        Steps << step;
    }
};

class NotedShutdown final : public Norv::Vorerev::App::IShutdownSequence {
public:
    // Shares ownership of the list, so a step can still be noted after the scene that created it
    // has gone.
    explicit NotedShutdown(std::shared_ptr<UpdateSteps> steps) : m_steps(std::move(steps)) {}
    void RunOrderlyShutdown(std::stop_token) override { m_steps->Add(QStringLiteral("shutdown")); }

private:
    std::shared_ptr<UpdateSteps> m_steps;
};

// The package manager's copy, as the update service reports it: nothing to install from here.
class PackagedCopyUpdates final : public Norv::Vorerev::App::Services::Updates::IAppUpdateService {
public:
    // Finds nothing by itself: the 1.4.0 offer of a packaged copy comes from the notifier that
    // shellWithUpdate fills by hand.
    std::optional<Norv::Vorerev::App::Services::Updates::AppUpdateInfo> CheckForUpdate(std::stop_token) override {
        return std::nullopt;
    }
    // Throws without reporting progress, so a test notices if the offer tries to download for a
    // packaged copy.
    void Download(const ProgressCallback&, std::stop_token) override {
        throw Norv::Base::InvalidOperationException("Update manager is not available in this build.");
    }
    void ApplyAndRestart() override {
        throw Norv::Base::InvalidOperationException("Update manager is not available in this build.");
    }
    bool IsPackageManaged() const override { return true; }
};

// Gives the digest as lower-case hex. SHA-256 fills 32 bytes of the larger buffer, and the
// returned length cuts off the rest, so the text has 64 characters.
inline std::string Sha256Of(const QByteArray& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.constData(), static_cast<std::size_t>(bytes.size()), digest, &length, EVP_sha256(), nullptr);
    return QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length)).toHex().toStdString();
}

// A signed-in copy of 1.3.0, installed, whose release feed (served on this machine) the real
// update service and background checker read: the bar's "install now" runs the real download
// and checks.
class UpdateScene {
public:
    explicit UpdateScene(const QString& feed, std::shared_ptr<const Norv::Vorerev::App::ITranslator> translator) {
        namespace Updates = Norv::Vorerev::App::Services::Updates;
        using Norv::Vorerev::Tools::Backend::ScriptedReply;
        // Port 0 lets the system pick a free port, so the server has to listen before the package
        // and feed URLs below are built.
        Server.Listen(0);
        std::filesystem::create_directories(Root / "app");
        // The marker states the same version as options.CurrentVersion below, so the folder and
        // the updater agree on what is installed.
        Root.WriteFile("app/" + std::string(Norv::Vorerev::App::Updater::InstallLayout::MarkerFileName),
                       R"({"version":"1.3.0"})");
        Root.WriteFile("app/" + std::string(Norv::Vorerev::App::Updater::InstallLayout::HelperFileName), "#!/bin/sh\n");
        // Makes the helper file executable for its owner, as an installed helper would be. Its
        // script is not run here, because StartProcess below is replaced.
        std::filesystem::permissions(Root / "app" / Norv::Vorerev::App::Updater::InstallLayout::HelperFileName,
                                     std::filesystem::perms::owner_all);
        // The feed's size and digest are computed from these same bytes: 256 * 1024 gives a size
        // of 262144. Change the package in one place and the entry follows, whereas a hand-written
        // size or digest would stop matching.
        const QByteArray package(256 * 1024, 'p');
        Server.SetReleasePackage("vorerev-1.4.0.zip", package);
        // One release with a full package and an empty incremental list, which leaves the full
        // package as the single download listed.
        const std::string release = R"({"releases":[{"version":"1.4.0","full":{"url":")" +
                                    Server.ReleasePackageUrl("vorerev-1.4.0.zip") + R"(","size":)" +
                                    std::to_string(package.size()) + R"(,"sha256":")" + Sha256Of(package) +
                                    R"("},"incremental":[]}]})";
        Server.SetReleaseFeed(QByteArray::fromStdString(release));
        Feed = feed;

        Updates::FeedUpdaterOptions options;
        options.CurrentVersion = "1.3.0";
        options.InstallFolder = Root / "app";
        options.UpdatesFolder = Root / "data/updates";
        options.ProcessId = 4242;
        // Captures its own shared copy of Steps rather than the scene, then reports success, so
        // the apply goes on as if the helper had started.
        options.StartProcess = [steps = Steps](const std::string&, const std::vector<std::string>&) {
            steps->Add(QStringLiteral("helper"));
            return true;
        };
        Toasts = std::make_shared<Norv::Vorerev::App::Services::ToastService>();
        Notifier = std::make_shared<Updates::UpdateNotifier>();
        // The real service gets its feed address from configuration. The two steps that would end
        // the test process, the shutdown and the exit, are swapped for notes; an exit code of 0 is
        // noted as "exit 0".
        Service = std::make_shared<Updates::AppUpdateService>(
            Norv::Base::Configuration::FromValues({{"Updates:FeedUrl", Server.ReleaseFeedUrl()}}),
            Updates::FeedUpdater::Factory(options, Clock), std::make_shared<NotedShutdown>(Steps),
            [steps = Steps](int code) { steps->Add(QStringLiteral("exit %1").arg(code)); }, Norv::Base::NullLogger(),
            Toasts, translator);
        Checker = std::make_shared<Updates::UpdateBackgroundChecker>(Service, Notifier, Toasts, [] { return false; },
                                                                      translator, Clock);
    }

    // Signals the token the checker was started with before the members are destroyed, so
    // background work is told to stop while the server and folder still exist.
    ~UpdateScene() { Stop.request_stop(); }
    UpdateScene(const UpdateScene&) = delete;
    UpdateScene& operator=(const UpdateScene&) = delete;

    // After the check found 1.4.0: what the feed and the package then are.
    void Spoil() {
        using Norv::Vorerev::Tools::Backend::ScriptedReply;
        // With "good" neither branch matches and the feed stays as it was. The change belongs
        // after the check, since a check made later would read the web page instead of the
        // release.
        if (Feed == QStringLiteral("notJson")) {
            Server.SetReleaseFeed(QByteArray("<html><body>Service moved</body></html>"));
        } else if (Feed == QStringLiteral("cutOff")) {
            // Sends 102400 of the 262144 bytes and then breaks off. The feed still gives the full
            // size and digest, and the bytes are the package's own, so the missing tail is the one
            // difference.
            Server.Script("GET", "/updates/packages/vorerev-1.4.0.zip",
                          ScriptedReply::Text(200, QByteArray(256 * 1024, 'p'), "application/zip").CutOffAfter(100 * 1024));
        }
    }

    // Declared before Server, which takes it in its initialiser; members are initialised in the
    // order they are declared.
    std::shared_ptr<Norv::Base::ManualTimeProvider> Clock = std::make_shared<Norv::Base::ManualTimeProvider>();
    Norv::Vorerev::Tools::Backend::LocalBackendServer Server{Clock};
    Norv::Testing::TempDir Root{"norv-ui-update"};
    QString Feed;
    std::shared_ptr<UpdateSteps> Steps = std::make_shared<UpdateSteps>();
    std::shared_ptr<Norv::Vorerev::App::Services::ToastService> Toasts;
    std::shared_ptr<Norv::Vorerev::App::Services::Updates::UpdateNotifier> Notifier;
    std::shared_ptr<Norv::Vorerev::App::Services::Updates::AppUpdateService> Service;
    std::shared_ptr<Norv::Vorerev::App::Services::Updates::UpdateBackgroundChecker> Checker;
    // Its token goes to Checker->Start in shellWithUpdate, and the destructor requests the stop.
    std::stop_source Stop;
};
#endif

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
        // Reads the account's current list, adds one order and puts the whole list back, so
        // repeated calls build it up. The list belongs to the class and not to a shell, so it
        // carries over to the next test unless clearUnrecorded is called.
        auto orders = Engine::UnrecordedBrokerOrders::Of(id);
        Engine::UnrecordedBrokerOrder order;
        order.Account = id;
        order.Ticket = Core::OrderId(ticket.toStdString());
        order.Symbol = Core::Symbol("XAUUSD");
        // The comparison is exact: "Sell" gives a sell, and other text, "sell" included, gives a
        // buy.
        order.Side = side == QStringLiteral("Sell") ? Platforms::Abstractions::OrderSide::Sell
                                                    : Platforms::Abstractions::OrderSide::Buy;
        // The text has to be a valid decimal such as "0.10", because the parsed value is used
        // directly.
        order.Lots = *Norv::Base::Decimal::TryParse(lots.toStdString());
        orders.push_back(order);
        Engine::UnrecordedBrokerOrders::Replace(id, std::move(orders));
    }
    Q_INVOKABLE void clearUnrecorded() { Norv::Vorerev::Engine::UnrecordedBrokerOrders::Forget(); }
    // unstored: kept writes refused as a full disk (0: none); damaged; shortfall: the data
    // folder short of room.
    Q_INVOKABLE void setLedger(int unstored, bool damaged, bool shortfall) {
        using namespace Norv::Vorerev;
        // The same lock guards the readers in LedgerStandIn::Sources, which may run while a test
        // changes the state.
        std::lock_guard guard(m_ledger->Lock);
        // Cleared first, so a call describes the whole state instead of adding to it: setLedger(3,
        // false, false) followed by setLedger(0, false, false) leaves no unstored writes.
        m_ledger->Unstored.clear();
        if (unstored > 0) {
            Engine::UnstoredLedgerWrites kept;
            kept.InstanceId = "inst-1";
            // The number becomes the count of a single entry: 3 gives one instance with three kept
            // writes, not three entries.
            kept.Count = static_cast<std::size_t>(unstored);
            kept.Refusal = State::LedgerRefusal{State::LedgerRefusalCause::DiskFull, "database or disk is full"};
            m_ledger->Unstored.push_back(kept);
        }
        // False resets the value, so damage set by an earlier call does not linger; the shortfall
        // below works the same way.
        m_ledger->Damage = damaged ? std::optional(State::LedgerRefusal{State::LedgerRefusalCause::Damaged,
                                                                        "database disk image is malformed"})
                                   : std::nullopt;
        m_ledger->Shortfall = shortfall ? std::optional(State::StateStorageShortfall{"/data/vorerev", 1048576, 9437184})
                                        : std::nullopt;
    }
    Q_INVOKABLE void advanceLedgerClock(int seconds) {
        // Does nothing until a shell with the ledger banner or the unrecorded orders exists. After
        // that it moves the clock of whichever such shell was made last.
        if (m_ledgerClock) m_ledgerClock->Advance(Norv::Base::TimeSpan::FromSeconds(seconds));
    }

    // A shell whose update bar offers what the real background checker finds in a release feed
    // on this machine. feed: "good", "notJson" (the feed turns into a web page once the update
    // was found) or "cutOff" (the package's transfer ends half-way); "packaged": the package
    // manager's copy, offered 1.4.0 by the start.
    Q_INVOKABLE QObject* shellWithUpdate(const QString& feed) {
        namespace Vm = Norv::Vorerev::App::ViewModels;
        // The settings object doubles as the translator. The empty deleter leaves its ownership
        // with the engine's host.
        std::shared_ptr<const Norv::Vorerev::App::ITranslator> translator(
            Norv::Vorerev::App::FoundationQmlHost::InstalledSettings(m_engine), [](const Norv::Vorerev::App::ITranslator*) {});
        Vm::UpdateOfferViewModel::Dependencies offer;
        offer.Translator = translator;
        offer.Ui = std::make_shared<Norv::Vorerev::App::QtUiPost>();
        offer.Settings = Settings();
        // This branch builds no scene: the notifier is told directly that 1.4.0 is out while 1.3.0
        // runs, and the offer gets no checker.
        if (feed == QStringLiteral("packaged")) {
            offer.Notifier = std::make_shared<Norv::Vorerev::App::Services::Updates::UpdateNotifier>();
            Norv::Vorerev::Auth::Http::Dtos::VersionCheckResponse known;
            known.UpgradeAvailable = true;
            known.Latest = "1.4.0";
            offer.Notifier->Apply(known, std::string("1.3.0"));
            offer.Updates = std::make_shared<ShellStandIns::PackagedCopyUpdates>();
        } else {
            // The offer takes its checker, notifier and service from the scene, so the scene has
            // to exist first. Replacing a former scene destroys it, which requests its stop.
            m_update = std::make_unique<ShellStandIns::UpdateScene>(feed, translator);
            offer.Checker = m_update->Checker;
            offer.Notifier = m_update->Notifier;
            offer.Updates = m_update->Service;
        }
        auto model = std::make_shared<Vm::UpdateOfferViewModel>(std::move(offer));
        QQmlEngine::setObjectOwnership(model.get(), QQmlEngine::CppOwnership);
        // Started after the offer model is built, so an update cannot be found before the model
        // that shows it exists. The checker runs on the scene's clock, so advanceUpdateClock(300)
        // covers the five minutes.
        if (m_update) m_update->Checker->Start(m_update->Stop.get_token());
        return MakeShell(0, false, false, model);
    }
    // The toast service the update service tells its refusals to.
    Q_INVOKABLE QObject* updateToasts() {
        // Without an update scene QML gets null.
        if (!m_update) return nullptr;
        // The scene and its services share ownership of this object, so QML must not collect it.
        QQmlEngine::setObjectOwnership(m_update->Toasts.get(), QQmlEngine::CppOwnership);
        return m_update->Toasts.get();
    }
    // The update clock moves on; the first check runs 5 minutes after the start.
    Q_INVOKABLE void advanceUpdateClock(int seconds) {
        if (m_update) m_update->Clock->Advance(Norv::Base::TimeSpan::FromSeconds(seconds));
    }
    Q_INVOKABLE void spoilUpdate() {
        if (m_update) m_update->Spoil();
    }
    // What the apply did: "shutdown", "helper", "exit 0", in order.
    Q_INVOKABLE QStringList updateSteps() {
        if (!m_update) return {};
        // Held until the returned copy has been made, so a step noted meanwhile cannot disturb it.
        std::lock_guard guard(m_update->Steps->Lock);
        return m_update->Steps->Steps;
    }
    // How many times the package was asked for.
    Q_INVOKABLE int packageRequests() {
        // The path has to match the package name given to the server in UpdateScene. Without a
        // scene the count is 0.
        return m_update ? m_update->Server.CountOf("GET", "/updates/packages/vorerev-1.4.0.zip") : 0;
    }

private:
    // Assembles a complete shell from fakes and sample data. The flags and the offer decide which
    // optional dependencies are filled; those not asked for keep their defaults. Ownership stays
    // in m_shells, and the raw pointer returned is for QML.
    QObject* MakeShell(int tab, bool withLedgerBanner, bool withUnrecordedOrders = false,
                       std::shared_ptr<Norv::Vorerev::App::ViewModels::UpdateOfferViewModel> updateOffer = nullptr) {
        using namespace Norv::Vorerev::App;
        namespace Vm = Norv::Vorerev::App::ViewModels;
        // A new clock per shell, set to a fixed moment, keeps the history's dates the same from
        // run to run and stops one shell's time from moving another's.
        auto clock = std::make_shared<Norv::Base::ManualTimeProvider>(Norv::Base::Instant::FromUtc(2026, 5, 8, 6, 0, 0));
        auto settings = Settings();

        auto reader = std::make_shared<Vm::StubExecutionLogReader>(clock);
        auto history = std::make_shared<Vm::ExecutionLogViewModel>(reader, clock, Norv::Base::NullLogger(), settings);
        Services::ExecutionLogQuery query;
        // Asks the history model for its own start time and limit, so the sample is cut as the
        // model expects. Loading and applying happen right here, and the shell starts with its
        // history already filled.
        query.Since = history->ComputeSince();
        query.MaxSets = Vm::ExecutionLogViewModel::MaxSets;
        history->ApplySnapshot(reader->Load(query));

        Norv::Vorerev::Core::MarketData::MarketBootstrap bootstrap;
        bootstrap.UserId = "n7Kp2xQa9L";
        bootstrap.WalletAddress = "0x71C7656EC7ab88b098defB751B7401B5f6d8976F";
        bootstrap.DisplayName = "0x71C7656EC7ab88b098defB751B7401B5f6d8976F";
        Norv::Vorerev::Auth::Identity::TokenSet tokens;
        // The same id as bootstrap.UserId, so both halves of the session describe one user.
        tokens.UserSubjectId = "n7Kp2xQa9L";

        Vm::ShellViewModel::Dependencies deps;
        deps.AuthSession = std::make_shared<Norv::Vorerev::Auth::ShellSession>(tokens, bootstrap, 0);
        deps.Settings = settings;
        deps.BrokerSession = std::make_shared<Norv::SessionTesting::FakeAccountsSession>();
        deps.BrokerDirectory = std::make_shared<Norv::Vorerev::Platforms::Mt4::Mt4SymbolDirectory>();
        deps.TimeProvider = clock;
        // The shell gets a plain pointer to this command, so m_logout has to keep it alive.
        // Holding it through a unique_ptr means its address stays put when the vector grows.
        m_logout.push_back(std::make_unique<RelayCommand>([] {}));
        deps.LogoutCommand = m_logout.back().get();
        deps.StrategiesIndex.Model = std::make_shared<ViewModelBase>();
        deps.ExecutionLog = history;
        deps.InstancesService = std::make_shared<ListedInstances>();
        deps.Diagnostics = std::make_shared<Vm::SettingsViewModel>(settings, std::make_shared<ShellStandIns::NoFeedback>());
        if (withLedgerBanner) {
            Vm::LedgerHealthViewModel::Dependencies health;
            health.Clock = clock;
            // The sources point into m_ledger, so later setLedger calls reach a banner that
            // already exists.
            health.Sources = m_ledger->Sources();
            health.Translator = std::shared_ptr<const ITranslator>(FoundationQmlHost::InstalledSettings(m_engine),
                                                                   [](const ITranslator*) {});
            health.Ui = std::make_shared<QtUiPost>();
            deps.LedgerHealth = std::make_shared<Vm::LedgerHealthViewModel>(std::move(health));
            // This is the shell's own clock, so advanceLedgerClock moves the time its history uses
            // as well.
            m_ledgerClock = clock;
        }
        deps.UpdateOffer = std::move(updateOffer);
        if (withUnrecordedOrders) {
            Vm::UnrecordedOrdersViewModel::Dependencies unrecorded;
            // The model is given no source for the orders here; listUnrecorded puts them in the
            // register held by UnrecordedBrokerOrders.
            unrecorded.Clock = clock;
            unrecorded.Translator = std::shared_ptr<const ITranslator>(FoundationQmlHost::InstalledSettings(m_engine),
                                                                       [](const ITranslator*) {});
            unrecorded.Ui = std::make_shared<QtUiPost>();
            deps.UnrecordedOrders = std::make_shared<Vm::UnrecordedOrdersViewModel>(std::move(unrecorded));
            // Takes over from the clock of an earlier banner shell, which advanceLedgerClock then
            // no longer reaches.
            m_ledgerClock = clock;
        }
        auto shell = std::make_shared<Vm::ShellViewModel>(std::move(deps));
        // The tab is chosen once the shell is fully built, through the shell's own setter.
        shell->SetSelectedTabValue(tab);
        // Keeps the QML engine from deleting an object that m_shells owns; a parentless object
        // returned to QML would otherwise be its to collect.
        QQmlEngine::setObjectOwnership(shell.get(), QQmlEngine::CppOwnership);
        m_shells.push_back(shell);
        return shell.get();
    }

    // Makes a new wrapper on each call, but the wrappers share the one installed settings object,
    // so view models built separately work on the same settings.
    std::shared_ptr<Norv::Vorerev::App::ViewModels::IScreenSettings> Settings() const {
        using namespace Norv::Vorerev::App;
        // The engine's host owns the settings object.
        std::shared_ptr<AppSettingsViewModel> settings(FoundationQmlHost::InstalledSettings(m_engine),
                                                       [](AppSettingsViewModel*) {});
        return std::make_shared<ViewModels::AppSettingsScreenSettings>(std::move(settings));
    }

    // Holds what setLedger writes and the ledger banner reads. Readers take Lock for one value at
    // a time and get a copy, so nothing they hold changes under them.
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

    // Becomes null if the engine is destroyed first, instead of pointing at freed memory.
    QPointer<QQmlEngine> m_engine;
    // Declared before the shells, so the banners reading it go first.
    std::shared_ptr<LedgerStandIn> m_ledger = std::make_shared<LedgerStandIn>();
    std::shared_ptr<Norv::Base::ManualTimeProvider> m_ledgerClock;
    // Declared before m_shells and so destroyed after it, which keeps the commands valid while the
    // shells that point to them are taken down.
    std::vector<std::unique_ptr<Norv::Vorerev::App::RelayCommand>> m_logout;
    // Shells are kept until the singleton goes, so a pointer handed to QML earlier stays valid
    // when further shells are made.
    std::vector<std::shared_ptr<Norv::Vorerev::App::ViewModels::ShellViewModel>> m_shells;
    // Declared after the shells, so their offers go before the services they read.
    std::unique_ptr<ShellStandIns::UpdateScene> m_update;
};

} // namespace Norv::Testing

namespace {

// The factory receives the engine that imports the module, which ShellModels needs to find the
// settings installed on it.
void RegisterShellModelsTestTypes() {
    qmlRegisterSingletonType<Norv::Testing::ShellModels>(
        "Norv.Testing.Shell", 1, 0, "ShellModels",
        [](QQmlEngine* engine, QJSEngine*) -> QObject* { return new Norv::Testing::ShellModels(engine); });
}
// Runs during static initialisation, before main, so the type is known by the time an engine loads
// QML that imports it.
Q_CONSTRUCTOR_FUNCTION(RegisterShellModelsTestTypes)

} // namespace

#include "ShellModelsTestTypes.moc"
