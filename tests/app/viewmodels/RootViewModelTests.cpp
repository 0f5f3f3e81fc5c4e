/*
 * Drives the application's root model from start-up to the signed-in shell and back: boot,
 * pairing, activation, sign-out, forced session ends and disposal. The local services write their
 * calls into one shared journal, and many tests compare its entries, because the order of stops,
 * resets and starts is the behaviour under test. Time, UI posts and sign-in answers are in the
 * test's hands, so a test starts an action, calls Settle until nothing moves, and then looks at
 * the screen, journal, log and toasts. Dependencies must be changed before Make builds the root. A
 * test that builds several roots disposes each before the next, as they share the same services.
 */
#include "BackendFakes.h"
#include "SessionLifecycleFakes.h"
#include "ViewModelTestSupport.h"

#include "Norv/Base/NullLogger.h"
#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Testing/NotifyRecorder.h"
#include "Norv/Vorerev/App/RunOffUiThread.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Services/ToastService.h"
#include "Norv/Vorerev/App/ViewModels/AppSettingsScreenSettings.h"
#include "Norv/Vorerev/App/ViewModels/History/ExecutionLogViewModel.h"
#include "Norv/Vorerev/App/ViewModels/Login/DeviceLoginViewModel.h"
#include "Norv/Vorerev/App/ViewModels/RootViewModel.h"
#include "Norv/Vorerev/App/ViewModels/ShellViewModel.h"
#include "Norv/Vorerev/App/ViewModels/Startup/AppStartupOrchestrator.h"
#include "Norv/Vorerev/Auth/Http/AuthApiException.h"
#include "Norv/Vorerev/Core/StateSchemaTooNewException.h"
#include "Norv/Vorerev/Credentials/ICredentialVault.h"
#include "Norv/Vorerev/State/IStateDb.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>

#include <thread>

namespace {

using namespace Norv::Testing::Lifecycle;
using Norv::Base::Instant;
using Norv::Base::LogLevel;
using Norv::Base::ManualTimeProvider;
using Norv::Base::TimeSpan;
using Norv::Testing::CapturingLogger;
using Norv::Testing::ManualUiQueue;
using Norv::Testing::ViewModels::FakeUpdateNotifier;
using Norv::Testing::ViewModels::RecordingClipboard;
using Norv::Testing::ViewModels::RecordingLauncher;
using Norv::Testing::ViewModels::ScriptedApi;
using Norv::Testing::ViewModels::ScriptedDeviceLogin;
using Norv::Vorerev::App::AppLanguage;
using Norv::Vorerev::App::AppSettingsViewModel;
using Norv::Vorerev::App::ViewModels::AppSettingsScreenSettings;
using Norv::Vorerev::App::ViewModels::RootViewModel;
using Norv::Vorerev::App::ViewModels::ScreenModelBase;
using Norv::Vorerev::App::ViewModels::SettingsViewModel;
using Norv::Vorerev::App::ViewModels::ShellViewModel;
using Norv::Vorerev::App::ViewModels::StrategyTabModel;
using Norv::Vorerev::App::ViewModels::Login::DeviceLoginViewModel;
using Norv::Vorerev::App::ViewModels::Startup::AppStartupOrchestrator;
using Norv::Vorerev::App::ViewModels::Startup::StartupStatusViewModel;
using Kind = RootViewModel::ForcedSessionEndKind;
using Strings = std::vector<std::string>;

// Start of the manual clock. The damaged-ledger cases fit around it: the kept file's name carries
// this same moment, 20260506070809, and the copy's time lies on the evening before.
const Instant T0 = Instant::FromUtc(2026, 5, 6, 7, 8, 9);

// The session subject stays "session-7" whatever the user, which gives the storage identity test
// its last fallback when the user and the other candidates are blank.
TokenSet StoredTokens(const std::string& user = "user-7") {
    TokenSet tokens;
    tokens.AccessToken = "stored-access";
    tokens.RefreshToken = "stored-refresh";
    tokens.UserSubjectId = user;
    tokens.SessionSubjectId = "session-7";
    return tokens;
}

class CountingChecker final : public Norv::Vorerev::App::Services::Updates::IUpdateBackgroundChecker {
public:
    // Shared by all boots of a test, so a count of 1 after two boots shows that the second did not
    // start the checker again.
    int Starts = 0;
    void Start(std::stop_token) override { ++Starts; }
};

class NoFeedback final : public Norv::Vorerev::App::ViewModels::Dialogs::ISupportFeedbackOpener {
public:
    QCoro::Task<void> OpenAsync() override { co_return; }
};

// A ledger whose opening found its file damaged; no operation is run on it here.
class RecoveredLedger final : public Norv::Vorerev::State::IStateDb {
public:
    std::optional<Norv::Vorerev::State::StateRecoveryNotice> Notice;
    void Execute(const Norv::Vorerev::State::StateOperation&, std::stop_token) override {
        // Throwing makes a test notice if the root begins to run operations on this ledger instead
        // of just asking for its notice.
        throw Norv::Base::InvalidOperationException("not used");
    }
    std::optional<Norv::Vorerev::State::StateRecoveryNotice> TakeRecoveryNotice() override {
        std::lock_guard lock(Mutex);
        // Hands the notice out and empties it in one step under the lock, so a second caller gets
        // nothing. The tests read Notice afterwards to see that it was taken.
        return std::exchange(Notice, std::nullopt);
    }
    void SetRecoveryNoticeListener(std::function<void()> listener) override {
        std::lock_guard lock(Mutex);
        Listener = std::move(listener);
    }
    // What the check after the opening does when it finds damage: keeps the notice, then calls
    // the listener on its own thread.
    void FindDamageLater(Norv::Vorerev::State::StateRecoveryNotice notice) {
        // The listener is copied under the lock and called after the lock is released. The called
        // side may ask for the notice, and TakeRecoveryNotice locks the same mutex, which is not
        // recursive: calling from inside the lock could block for good.
        std::function<void()> listener;
        {
            std::lock_guard lock(Mutex);
            Notice = std::move(notice);
            listener = Listener;
        }
        // The join means the listener has returned when this method does. Whatever it posted to
        // the UI queue still waits for the test's Settle.
        std::thread([listener] {
            if (listener) listener();
        }).join();
    }
    void Dispose() override {}
    std::mutex Mutex;
    std::function<void()> Listener;
};

// Answers every alert at once, journalling it.
class AnsweredAlerts final : public Norv::Vorerev::App::ViewModels::Dialogs::IModalAlertService {
public:
    explicit AnsweredAlerts(Journal& journal) : m_journal(journal) {}
    std::vector<Norv::Vorerev::App::ViewModels::Dialogs::ModalAlertRequest> Requests;
    QCoro::Task<Norv::Vorerev::App::ViewModels::Dialogs::ModalAlertResult> ShowAsync(
        Norv::Vorerev::App::ViewModels::Dialogs::ModalAlertRequest request, std::stop_token) override {
        // The journal entry places the dialog among the service calls, so a test can prove that it
        // came after the session's initialization and before the automatic connect.
        m_journal.Add("alert");
        Requests.push_back(std::move(request));
        co_return Norv::Vorerev::App::ViewModels::Dialogs::ModalAlertResult::Primary;
    }
    // The synchronous form keeps the request but writes no journal entry, so "alert" in a journal
    // stands for ShowAsync.
    Norv::Vorerev::App::ViewModels::Dialogs::ModalAlertResult Show(
        const Norv::Vorerev::App::ViewModels::Dialogs::ModalAlertRequest& request, std::stop_token) override {
        Requests.push_back(request);
        return Norv::Vorerev::App::ViewModels::Dialogs::ModalAlertResult::Primary;
    }

private:
    Journal& m_journal;
};

// A vault that only says whether it runs in memory; nothing is stored in it here.
class VolatileVault final : public Norv::Vorerev::Credentials::ICredentialVault {
public:
    // Set by the test before the root is built; the warning about passwords depends on this answer
    // alone, as the vault never returns a stored value.
    bool InMemory = true;
    std::optional<std::string> Get(std::string_view, std::stop_token) override { return std::nullopt; }
    void Set(std::string_view, std::string_view, std::stop_token) override {}
    void Delete(std::string_view, std::stop_token) override {}
    bool IsInMemory() const noexcept override { return InMemory; }
};

// The whole start-up and session lifecycle over recording services: a real orchestrator, the
// backend's API scripted, every local service journalled.
struct RootFixture : testing::Test {
    // Declared first because the journalling services below are built on it; members are destroyed
    // in reverse order, so it outlives the fixture's own hold on them.
    Journal J;
    std::shared_ptr<ManualUiQueue> Ui = std::make_shared<ManualUiQueue>();
    std::shared_ptr<ManualTimeProvider> Clock = std::make_shared<ManualTimeProvider>(T0);
    std::shared_ptr<ScriptedApi> Api = std::make_shared<ScriptedApi>();
    std::shared_ptr<JournalTokenStore> Tokens = std::make_shared<JournalTokenStore>(J);
    std::shared_ptr<ScriptedDeviceLogin> DeviceLogin = std::make_shared<ScriptedDeviceLogin>();
    std::shared_ptr<JournalStateMachine> States = std::make_shared<JournalStateMachine>(J);
    std::shared_ptr<JournalWsClient> Ws = std::make_shared<JournalWsClient>(J);
    std::shared_ptr<CapturingLogger> Logger = std::make_shared<CapturingLogger>();
    std::shared_ptr<FakeUpdateNotifier> Notifier = std::make_shared<FakeUpdateNotifier>();
    // Built with the UI queue, so a change of language leaves posts there. A test that counts
    // pending posts has to settle first.
    std::shared_ptr<AppSettingsViewModel> SettingsObject = std::make_shared<AppSettingsViewModel>(nullptr, Ui);
    std::shared_ptr<AppSettingsScreenSettings> Settings = std::make_shared<AppSettingsScreenSettings>(SettingsObject);
    std::shared_ptr<StartupStatusViewModel> Status = std::make_shared<StartupStatusViewModel>(Settings, Ui, Clock);
    std::shared_ptr<Norv::Vorerev::Auth::AuthOptions> Options = std::make_shared<Norv::Vorerev::Auth::AuthOptions>();
    std::shared_ptr<AppStartupOrchestrator> Orchestrator;
    std::shared_ptr<JournalSession> Session = std::make_shared<JournalSession>(J);
    std::shared_ptr<JournalInstances> Instances = std::make_shared<JournalInstances>(J);
    std::shared_ptr<JournalAggregates> Snapshots = std::make_shared<JournalAggregates>(J);
    std::shared_ptr<JournalDataScope> Scope = std::make_shared<JournalDataScope>(J);
    std::shared_ptr<JournalRecorder> Recorder = std::make_shared<JournalRecorder>(J);
    std::shared_ptr<HeldSessionEndedDialogs> Dialogs = std::make_shared<HeldSessionEndedDialogs>(J);
    std::shared_ptr<Norv::Vorerev::App::Services::ToastService> Toasts =
        std::make_shared<Norv::Vorerev::App::Services::ToastService>();
    std::shared_ptr<HeldReader> Reader = std::make_shared<HeldReader>(J);
    std::shared_ptr<CountingChecker> Checker = std::make_shared<CountingChecker>();
    std::shared_ptr<SettingsViewModel> Diagnostics =
        std::make_shared<SettingsViewModel>(Settings, std::make_shared<NoFeedback>());
    // Empty until Make is called, which leaves room to change the dependencies or script the
    // services. The destructor copes with a test that has already reset it.
    std::shared_ptr<RootViewModel> Root;
    std::vector<Norv::Vorerev::App::Services::ToastMessage> ToastsShown;
    Norv::Base::Subscription ToastSubscription;
    // Every screen the root has shown, in order.
    std::vector<QObject*> Screens;

    RootFixture() {
        // Many tests compare whole English sentences, so the language is fixed here and not left
        // to a default.
        SettingsObject->SetLanguage(AppLanguage::English);
        Options->AppVersion = "1.4.2";
        // The orchestrator gets a factory and not a screen: each call builds a new sign-in model
        // over the same scripted DeviceLogin, which is how a sign-out can lead to a fresh sign-in
        // screen.
        Orchestrator = std::make_shared<AppStartupOrchestrator>(
            Api, Tokens, DeviceLogin, States, Ws, Clock, Options,
            [this] {
                return std::make_shared<DeviceLoginViewModel>(DeviceLogin, std::make_shared<RecordingLauncher>(),
                                                              std::make_shared<RecordingClipboard>(), Clock, Settings,
                                                              Logger, nullptr, Notifier, Ui);
            },
            Status, Logger, nullptr, Notifier, Ui);
        // The scripted API knows nothing of the journal, so the entry is added here. A test that
        // replaces this function loses "api.logout" unless it adds the entry itself.
        Api->Logout = [this] { J.Add("api.logout"); };
        ToastSubscription = Toasts->Messages().Subscribe(
            [this](const Norv::Vorerev::App::Services::ToastMessage& message) { ToastsShown.push_back(message); });
    }
    ~RootFixture() override {
        if (Root) {
            // The task is kept in a variable so that it lives while Settle runs the work it waits
            // for.
            auto disposing = Root->DisposeAsync();
            Settle();
        }
        // A boot still waiting on the sign-in screen ends with the lifetime's stop.
        for (auto& pending : DeviceLogin->Creates) pending->CancelIfStopped();
        // Sign-in calls held by the test do not end by themselves. Each is told to look at its
        // stop request, and the Settle after this lets the resumed boot unwind while the fixture's
        // services still exist.
        for (auto& pending : DeviceLogin->Waits) pending->CancelIfStopped();
        Settle();
    }

    // Returns a new set of dependencies over the fixture's shared services. The start-up check,
    // the ledger, the alert service and the credential vault are left unset, and the tests about
    // them fill them in; the others thereby also show that the root works without them.
    RootViewModel::Dependencies Deps() {
        RootViewModel::Dependencies deps;
        deps.Settings = Settings;
        deps.Orchestrator = Orchestrator;
        deps.StatusVm = Status;
        deps.StateMachine = States;
        deps.Api = Api;
        deps.TokenStore = Tokens;
        deps.WsClient = Ws;
        deps.ToastService = Toasts;
        deps.AuthOptions = Options;
        deps.BrokerSession = Session;
        deps.BrokerDirectory = std::make_shared<EmptyBrokerDirectory>();
        deps.TimeProvider = Clock;
        // The Strategy tab gets a bare screen model, since these tests look at the shell's life
        // and not at the tab's content.
        deps.StrategiesIndexFactory = [] {
            StrategyTabModel tab;
            tab.Model = std::make_shared<ScreenModelBase>();
            return tab;
        };
        deps.ExecutionLogFactory = [this] {
            return std::make_shared<Norv::Vorerev::App::ViewModels::ExecutionLogViewModel>(
                Reader, Clock, Norv::Base::NullLogger(), Settings);
        };
        deps.InstancesService = Instances;
        deps.DiagnosticsSettings = Diagnostics;
        deps.Logger = Logger;
        deps.UpdateBackgroundChecker = Checker;
        deps.EquityRecorder = Recorder;
        deps.ExecutionLogReader = Reader;
        deps.AccountAggregates = Snapshots;
        deps.StateDataScope = Scope;
        deps.SessionEndedDialogService = Dialogs;
        deps.Ui = Ui;
        return deps;
    }
    void Make(RootViewModel::Dependencies deps) {
        Root = std::make_shared<RootViewModel>(std::move(deps));
        // Connected after construction, so Screens holds the changes from here on and not the
        // status screen the root starts with.
        QObject::connect(Root.get(), &RootViewModel::CurrentViewModelChanged,
                         [this] { Screens.push_back(Root->CurrentViewModelObject()); });
    }
    void Make() { Make(Deps()); }

    // Runs the event loop, the UI queue and the worker threads' resumptions until all is quiet:
    // every call started has resumed here and the queue is empty. A resumption may start the
    // next call at once, so an idle pool is not enough. A call held by the test makes no
    // progress; after a second of none the test goes on with it still held.
    void Settle() {
        using Norv::Vorerev::App::CountOffThreadCalls;
        // Twenty rounds of up to 50 ms each make up the second named above. A round in which
        // another call resumed sets the count back to zero, so a long chain of short calls is not
        // cut off.
        int roundsWithoutProgress = 0;
        while (roundsWithoutProgress < 20) {
            const auto before = CountOffThreadCalls().Resumed;
            Norv::Testing::ViewModels::Settle(*Ui);
            Norv::Vorerev::App::WaitForOffThreadCalls(std::chrono::milliseconds(50));
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            // Drained a second time because the events just processed may have posted more. The
            // counts are read after it, so the test for quiet sees the latest state.
            Norv::Testing::ViewModels::Settle(*Ui);
            const auto counts = CountOffThreadCalls();
            if (Ui->Pending() == 0 && counts.Started == counts.Resumed) {
                return;
            }
            roundsWithoutProgress = counts.Resumed == before ? roundsWithoutProgress + 1 : 0;
        }
    }
    // The returned task need not be done: without stored tokens the boot waits on the sign-in
    // screen, and the caller keeps the task to see how it ends.
    Norv::Testing::Running<void> Boot() {
        auto running = Norv::Testing::Start(Root->BootAsync());
        Settle();
        return running;
    }
    // Boots with stored tokens of this user straight to the shell.
    std::shared_ptr<ShellViewModel> SignedIn(const std::string& user = "user-7") {
        // Replaces whatever tokens were stored, so a boot that follows another outcome also takes
        // the direct way. The result is null when the boot ended on a screen other than the shell,
        // which is why callers assert it.
        Tokens->Stored = StoredTokens(user);
        auto boot = Boot();
        EXPECT_TRUE(boot.Result->Done);
        return std::dynamic_pointer_cast<ShellViewModel>(Root->CurrentViewModel());
    }
    bool OnSignIn() const { return dynamic_cast<DeviceLoginViewModel*>(Root->CurrentViewModelObject()) != nullptr; }
    // The journal from the first entry of this name to its end, which leaves out earlier entries a
    // test does not care about. A missing entry gives an empty list, so it fails a comparison and
    // can also prove that a step never ran.
    std::vector<std::string> From(const std::string& first) const {
        const auto calls = J.Calls();
        const auto at = std::find(calls.begin(), calls.end(), first);
        return at == calls.end() ? Strings{} : Strings(at, calls.end());
    }
    bool Logged(LogLevel level, const std::string& text) const {
        for (const auto& entry : Logger->ByLevel(level)) {
            // A part of the message is enough, but the level must match exactly: an error does not
            // count as a warning.
            if (entry.Message.find(text) != std::string::npos) return true;
        }
        return false;
    }
};

// ---- Activation ----

TEST_F(RootFixture, FirstActivationResetsTheLocalServicesBeforePointingTheDataScopeAtTheUser) {
    Make();
    // Before any boot the root already shows the start-up status, and sign-out is off as there is
    // no session to end.
    EXPECT_EQ(Root->CurrentViewModel(), Status);
    EXPECT_EQ(Status->HeadingKey(), "StartupHeadingStarting");
    EXPECT_FALSE(Root->LogoutCommand()->CanExecute());

    auto shell = SignedIn("user-7");
    ASSERT_TRUE(shell);
    // The recorder stops and the three services are reset while the scope has not yet moved; then
    // the scope goes to the new user, and the session initializes after that. Were scope.set to
    // come earlier, services still holding the former state could act on the new user's data.
    // Recording starts once the automatic connect has been waited for.
    EXPECT_EQ(From("ws.start"), (Strings{"ws.start", "state Online ws.online", "equity.stop", "instances.reset",
                                         "snapshots.reset", "session.reset", "scope.set user-7", "session.initialize",
                                         "session.wait-auto-connect", "equity.start", "instances.initialize"}));
    EXPECT_EQ(Root->ActiveSession(), shell->Session());
    EXPECT_TRUE(Root->LogoutCommand()->CanExecute());
    EXPECT_EQ(shell->LogoutCommand(), Root->LogoutCommand());
    EXPECT_EQ(shell->Diagnostics(), Diagnostics.get());
    EXPECT_TRUE(Logged(LogLevel::Information, "ActivateSession: brokerSession ready, building ShellViewModel."));
    EXPECT_TRUE(Logged(LogLevel::Information, "ActivateSession: ShellViewModel active."));
    EXPECT_EQ(Checker->Starts, 1);

    // The same user again without a session end in between: nothing is reset, the old shell and
    // session are disposed first.
    J.Clear();
    // Activated directly and not through a boot, so the journal holds no connection or state
    // entries and the whole list can be compared.
    auto second = std::make_shared<Norv::Vorerev::Auth::ShellSession>(StoredTokens("user-7"),
                                                                      Norv::Vorerev::Core::MarketData::MarketBootstrap{}, 0);
    auto activation = Norv::Testing::Start(Root->ActivateSessionAsync(second));
    Settle();
    ASSERT_TRUE(activation.Result->Done);
    EXPECT_FALSE(activation.Result->Error);
    EXPECT_EQ(J.Calls(),
              (Strings{"session.initialize", "session.wait-auto-connect", "equity.start", "instances.initialize"}));
    EXPECT_TRUE(shell->IsDisposed());
    EXPECT_TRUE(shell->Session()->IsDisposed());
    // The same user still gets a new shell, since the old one was disposed with its session.
    EXPECT_NE(Root->CurrentViewModel(), shell);
}

TEST_F(RootFixture, BootsThroughPairingToTheShellOfTheSignedInUser) {
    Make();
    // The backend's subject differs on purpose from the user in the tokens: the labels below show
    // "subject-42", while the data scope goes to "user-paired".
    Api->Me = [] {
        Norv::Testing::ViewModels::Dtos::MeView me;
        me.SubjectId = "subject-42";
        me.Address = "0x1234567890abcdef1234567890abcdef12345678";
        return me;
    };
    Norv::Testing::NotifyRecorder recorder(Root.get());
    auto boot = Boot();
    ASSERT_TRUE(OnSignIn());
    // Pairing takes two answers. Resolving the create call gives the screen its code, and the wait
    // call that follows then delivers the tokens.
    DeviceLogin->Creates.back()->Resolve(Norv::Vorerev::Auth::Identity::DeviceLoginContext{
        "AB12CD34", "https://auth.example.test/device?code=AB12CD34", Clock->GetUtcNow() + TimeSpan::FromSeconds(600),
        "install-1"});
    Settle();
    TokenSet tokens = StoredTokens("user-paired");
    DeviceLogin->Waits.back()->Resolve(tokens);
    Settle();
    // After the tokens arrive the boot still waits on the manual clock; without this step it would
    // stay on the sign-in screen and the check for Done would fail.
    Clock->Advance(TimeSpan::FromMilliseconds(350));
    Settle();
    ASSERT_TRUE(boot.Result->Done);
    EXPECT_FALSE(boot.Result->Error);
    auto shell = std::dynamic_pointer_cast<ShellViewModel>(Root->CurrentViewModel());
    ASSERT_TRUE(shell);
    EXPECT_EQ(shell->UserSubjectIdLabel(), "subject-42");
    // The short form keeps the first 6 and last 4 characters of the address, the long form the
    // first 12 and last 4, both joined by three dots.
    EXPECT_EQ(shell->WalletShortAddress(), "0x1234...5678");
    EXPECT_EQ(shell->WalletLongAddress(), "0x1234567890...5678");
    EXPECT_EQ(shell->WalletNanoIdLine(), "id · subject-42");
    EXPECT_EQ(recorder.Count("CurrentViewModel"), 2); // sign-in screen, then the shell
    const auto calls = J.Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "scope.set user-paired"), calls.end());
}

TEST_F(RootFixture, StorageIdentityTakesTheFirstCandidateThatIsNotBlank) {
    struct Case {
        const char* Subject;
        const char* BootstrapUser;
        const char* Wallet;
        const char* Expected;
    };
    // The order is token subject, bootstrap user, wallet address, session subject. Blank covers
    // spaces and tabs as well as the empty text: with "" and a tab the third row falls through to
    // "0xabc", and the last row finds three blanks and ends at "session-7". Changing the order
    // would change the identity a user's data is stored under.
    const Case cases[] = {
        {"sub-1", "user-1", "0xabc", "sub-1"},
        {"   ", "user-1", "0xabc", "user-1"},
        {"", "\t", "0xabc", "0xabc"},
        {"", "", " ", "session-7"},
    };
    for (const Case& c : cases) {
        TokenSet tokens = StoredTokens(c.Subject);
        Norv::Vorerev::Core::MarketData::MarketBootstrap bootstrap;
        bootstrap.UserId = c.BootstrapUser;
        bootstrap.WalletAddress = c.Wallet;
        Norv::Vorerev::Auth::ShellSession session(tokens, bootstrap, 0);
        EXPECT_EQ(RootViewModel::ResolveStorageIdentity(session), c.Expected) << c.Subject << "|" << c.BootstrapUser;
    }
}

// The instance rows are loaded before the shell shows, so the first screen lists the open
// instances; a failed load only warns (the Strategy tab loads them again).
TEST_F(RootFixture, TheInstanceRowsLoadBeforeTheShellAndAFailedLoadOnlyWarns) {
    // A call set to fail is still written to the journal, so the test can tell a step that ran and
    // failed from one that was skipped.
    J.FailOn("instances.initialize");
    Make();
    auto shell = SignedIn();
    ASSERT_TRUE(shell);
    const auto calls = J.Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "instances.initialize"), calls.end());
    EXPECT_TRUE(Logged(LogLevel::Warning, "Loading the strategy instances failed; the Strategy tab loads them again."));
    // The shell is usable without this step, so the failure must not appear as an error.
    EXPECT_TRUE(Logger->ByLevel(LogLevel::Error).empty());
}

TEST_F(RootFixture, ARecorderThatCannotStartOnlyWarns) {
    // The recorder starts after the session is ready; its failure must not keep the user from the
    // shell.
    J.FailOn("equity.start");
    Make();
    auto shell = SignedIn();
    ASSERT_TRUE(shell);
    EXPECT_TRUE(
        Logged(LogLevel::Warning, "EquitySnapshotRecorder failed to start; equity history will be missing until next launch."));
    EXPECT_TRUE(Logger->ByLevel(LogLevel::Error).empty());
}

TEST_F(RootFixture, ActivationRefusesAMissingSessionAndConstructionItsRequiredParts) {
    Make();
    auto activation = Norv::Testing::Start(Root->ActivateSessionAsync(nullptr));
    // Done is checked without Settle: the missing session is refused before the activation waits
    // for anything.
    ASSERT_TRUE(activation.Result->Done);
    try {
        std::rethrow_exception(activation.Result->Error);
    } catch (const Norv::Base::ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), "session");
    }
    // Each entry takes one part out of an otherwise complete set, so the name in the exception
    // must belong to that part. Keep these names equal to what the constructor reports.
    const std::vector<std::pair<const char*, std::function<void(RootViewModel::Dependencies&)>>> missing = {
        {"strategiesIndexFactory", [](auto& d) { d.StrategiesIndexFactory = nullptr; }},
        {"executionLogFactory", [](auto& d) { d.ExecutionLogFactory = nullptr; }},
        {"instancesService", [](auto& d) { d.InstancesService.reset(); }},
        {"diagnosticsSettings", [](auto& d) { d.DiagnosticsSettings.reset(); }},
    };
    for (const auto& [name, strip] : missing) {
        auto deps = Deps();
        strip(deps);
        try {
            RootViewModel root(std::move(deps));
            ADD_FAILURE() << name;
        } catch (const Norv::Base::ArgumentNullException& e) {
            EXPECT_EQ(e.ParamName(), name);
        }
    }
}

// ---- Boot outcomes ----

TEST_F(RootFixture, ANewerSavedSchemaLocksStartUpOnItsOwnTextsWithoutRetry) {
    // Thrown while the session initializes, thus in the middle of an activation. The boot still
    // ends without an error of its own: the failure becomes a locked status screen.
    Session->OnInitialize = [] { throw Norv::Vorerev::Core::StateSchemaTooNewException("schema 9 > 7"); };
    Make();
    Tokens->Stored = StoredTokens();
    auto boot = Boot();
    ASSERT_TRUE(boot.Result->Done);
    EXPECT_FALSE(boot.Result->Error);
    EXPECT_EQ(Root->CurrentViewModel(), Status);
    EXPECT_EQ(Status->HeadingKey(), "StartupHeadingUpdateRequired");
    EXPECT_EQ(Status->DetailKey(), "StartupDetailSchemaTooNew");
    EXPECT_EQ(Status->LocalizedHeading(), "Update required");
    EXPECT_TRUE(Status->LocalizedDetail().startsWith("Your saved data was created by a newer version of the app"));
    EXPECT_TRUE(Status->IsLocked());
    EXPECT_FALSE(Status->CanRetry()); // only an update helps
    EXPECT_TRUE(Logged(LogLevel::Error, "state.db schema is newer than this build; ledger preserved, app must be updated."));
}

TEST_F(RootFixture, AFailedStartUpOffersRetryWhichBootsAgain) {
    Make();
    Tokens->Stored = StoredTokens();
    // The API's message reaches the screen word for word as the detail, while the heading is a
    // translated text chosen by key.
    Api->Config = []() -> Norv::Testing::ViewModels::Dtos::DesktopConfigResponse {
        throw Norv::Vorerev::Auth::Http::AuthApiException(std::nullopt, 503, "maintenance");
    };
    auto boot = Boot();
    ASSERT_TRUE(boot.Result->Done);
    EXPECT_EQ(Root->CurrentViewModel(), Status);
    EXPECT_EQ(Status->HeadingKey(), "StartupHeadingStartupFailed");
    EXPECT_EQ(Status->LocalizedDetail(), "maintenance");
    EXPECT_TRUE(Status->CanRetry());
    EXPECT_TRUE(Status->RetryCommand()->CanExecute());
    EXPECT_EQ(Status->LocalizedRetry(), "Retry");

    Api->Config = [] { return Norv::Testing::ViewModels::Dtos::DesktopConfigResponse{}; };
    Status->RetryCommand()->Execute();
    // Checked before Settle on purpose: retry must be off as soon as the command has run, not when
    // the new boot ends.
    EXPECT_FALSE(Status->CanRetry()); // a second click does nothing
    Settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<ShellViewModel>(Root->CurrentViewModel()));
    // The status model follows the language even after the shell has taken its place on the
    // screen.
    SettingsObject->SetLanguage(AppLanguage::SimplifiedChinese);
    EXPECT_EQ(Status->LocalizedRetry(), QString::fromUtf8("重试"));
}

TEST_F(RootFixture, ADataFolderThatCannotBeWrittenStopsStartUpNamingItAndRetryChecksAgain) {
    std::optional<QString> problem = QStringLiteral("The data folder '/data/vorerev' cannot be written: Read-only file system.");
    auto deps = Deps();
    // Captured by reference, so clearing the variable later changes what the next check answers.
    // The variable must therefore outlive the boots that call it.
    deps.StartupCheck = [&problem] { return problem; };
    Make(std::move(deps));
    Tokens->Stored = StoredTokens();
    auto boot = Boot();
    ASSERT_TRUE(boot.Result->Done);
    EXPECT_EQ(Root->CurrentViewModel(), Status);
    EXPECT_EQ(Status->HeadingKey(), "StartupHeadingStartupFailed");
    EXPECT_EQ(Status->LocalizedDetail(), *problem);
    EXPECT_TRUE(Status->IsLocked());
    EXPECT_TRUE(From("ws.start").empty()); // nothing of the sign-in ran
    EXPECT_TRUE(Logged(LogLevel::Error, "cannot be written: Read-only file system."));

    // Retry has to ask the check again. Had the first answer been kept, the repaired folder would
    // still hold the start-up back.
    problem.reset();
    Status->RetryCommand()->Execute();
    Settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<ShellViewModel>(Root->CurrentViewModel()));
}

TEST_F(RootFixture, ALedgerFoundDamagedIsToldOnceBeforeTheShellWithTheCopysTimeAndTheKeptFile) {
    using Norv::Vorerev::State::StateRecoveryNotice;
    struct Case {
        const char* Name;
        StateRecoveryNotice Notice;
        bool WithAlerts;
        QString Title;
        std::vector<QString> BodyHas;
    };
    // The two outcomes differ in the time: a restored ledger knows when its copy was made, and the
    // text names it as the limit after which sets may be missing. A new ledger has no such time,
    // so its text says that no good copy was found.
    const StateRecoveryNotice restored{StateRecoveryNotice::Outcome::RestoredFromCopy,
                                       Instant::FromUtc(2026, 5, 5, 21, 0, 3), "/data/state.db.failed.20260506070809.bak"};
    const StateRecoveryNotice fresh{StateRecoveryNotice::Outcome::NewLedger, std::nullopt,
                                    "/data/state.db.failed.20260506070809.bak"};
    const std::vector<Case> cases = {
        {"restored", restored, true, "Ledger restored from a copy",
         {"execution sets after 2026-05-05 21:00:03 UTC may be missing", "kept at /data/state.db.failed.20260506070809.bak",
          "brokers' terminals", "listed at the top of the window as each account connects"}},
        {"new ledger", fresh, true, "A new ledger was started",
         {"no good copy was found", "kept at /data/state.db.failed.20260506070809.bak", "brokers' terminals",
          "listed at the top of the window as each account connects"}},
        {"no dialog service", restored, false, "", {"2026-05-05 21:00:03 UTC"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The three cases share one fixture, so the journal and the toasts are emptied before
        // each; otherwise the counts below would include earlier cases.
        J.Clear();
        ToastsShown.clear();
        auto ledger = std::make_shared<RecoveredLedger>();
        ledger->Notice = c.Notice;
        auto alerts = std::make_shared<AnsweredAlerts>(J);
        auto deps = Deps();
        deps.StateDb = ledger;
        // Without an alert service the notice has to come as a toast, which the last case checks.
        deps.Alerts = c.WithAlerts ? alerts : nullptr;
        Make(std::move(deps));
        ASSERT_TRUE(SignedIn());
        if (c.WithAlerts) {
            ASSERT_EQ(alerts->Requests.size(), 1u);
            EXPECT_EQ(alerts->Requests[0].Title, c.Title);
            EXPECT_EQ(alerts->Requests[0].PrimaryLabel, "I understand");
            // With no second button the dialog offers no choice; it is there to be acknowledged.
            EXPECT_FALSE(alerts->Requests[0].SecondaryLabel);
            for (const QString& part : c.BodyHas) EXPECT_TRUE(alerts->Requests[0].Body.contains(part)) << part.toStdString();
            // Told once the ledger has opened, before anything of it is shown.
            EXPECT_EQ(From("session.initialize"), (Strings{"session.initialize", "alert", "session.wait-auto-connect",
                                                           "equity.start", "instances.initialize"}));
            EXPECT_TRUE(ToastsShown.empty());
        } else {
            ASSERT_EQ(ToastsShown.size(), 1u);
            EXPECT_EQ(ToastsShown[0].Severity, Norv::Vorerev::App::StatusKind::Danger);
            // The toast stands in for a dialog the user would have had to close, and it stays for
            // 30 seconds, longer than the 8 seconds of the session-end toast.
            EXPECT_EQ(ToastsShown[0].Duration, TimeSpan::FromSeconds(30));
            for (const QString& part : c.BodyHas) EXPECT_TRUE(ToastsShown[0].Body.contains(part)) << part.toStdString();
        }
        // Taken out of the ledger whether it was shown as a dialog or as a toast, so a later
        // activation finds nothing to tell.
        EXPECT_FALSE(ledger->Notice);
        // The root must be gone before the next pass builds another one: both would listen to the
        // same state machine and socket, and each event would be handled twice.
        auto disposing = Root->DisposeAsync();
        Settle();
        Root.reset();
    }
}

TEST_F(RootFixture, ALedgerFoundDamagedAfterTheShellShowsIsToldOverItAndNamesTheRestart) {
    using Norv::Vorerev::State::StateRecoveryNotice;
    auto ledger = std::make_shared<RecoveredLedger>();
    auto alerts = std::make_shared<AnsweredAlerts>(J);
    auto deps = Deps();
    deps.StateDb = ledger;
    deps.Alerts = alerts;
    Make(std::move(deps));
    ASSERT_TRUE(SignedIn());
    ASSERT_TRUE(std::dynamic_pointer_cast<ShellViewModel>(Root->CurrentViewModel()));
    // The ledger opened without a notice, so the sign-in shows no alert. What follows can come
    // only through the listener.
    EXPECT_TRUE(alerts->Requests.empty());

    // The listener is called from another thread while the shell is on screen. The file named is
    // the ledger itself and not a kept copy, as the damaged file is still in use until the restart
    // the text asks for.
    ledger->FindDamageLater(StateRecoveryNotice{StateRecoveryNotice::Outcome::DamagedInUse,
                                                Instant::FromUtc(2026, 5, 5, 21, 0, 3), "/data/state.db"});
    Settle();
    ASSERT_EQ(alerts->Requests.size(), 1u);
    EXPECT_EQ(alerts->Requests[0].Title, QStringLiteral("The ledger is damaged"));
    for (const QString& part : {QStringLiteral("/data/state.db damaged"), QStringLiteral("start it again"),
                               QStringLiteral("last good copy"), QStringLiteral("brokers' terminals")})
        EXPECT_TRUE(alerts->Requests[0].Body.contains(part)) << part.toStdString();
    EXPECT_FALSE(ledger->Notice);
    // The alert lies over the shell; the session is not ended for it.
    EXPECT_TRUE(std::dynamic_pointer_cast<ShellViewModel>(Root->CurrentViewModel()));

    auto disposing = Root->DisposeAsync();
    Settle();
    Root.reset();
    // The ledger is shared and may outlive the root, so the root must withdraw its listener when
    // it goes, or a late finding would call into a destroyed object.
    EXPECT_FALSE(ledger->Listener);
}

TEST_F(RootFixture, AVaultInMemoryIsToldAsAWarningOncePerSignIn) {
    // The vault on disk comes first and its root is disposed inside the loop. The in-memory pass
    // is the last one, so its root can stay for the fixture's destructor.
    for (const bool inMemory : {false, true}) {
        SCOPED_TRACE(inMemory ? "in memory" : "on disk");
        ToastsShown.clear();
        Logger->Clear();
        auto vault = std::make_shared<VolatileVault>();
        vault->InMemory = inMemory;
        auto deps = Deps();
        deps.CredentialVault = vault;
        Make(std::move(deps));
        ASSERT_TRUE(SignedIn());
        if (!inMemory) {
            EXPECT_TRUE(ToastsShown.empty());
            auto disposing = Root->DisposeAsync();
            Settle();
            Root.reset();
            continue;
        }
        ASSERT_EQ(ToastsShown.size(), 1u);
        EXPECT_EQ(ToastsShown[0].Severity, Norv::Vorerev::App::StatusKind::Warning);
        EXPECT_EQ(ToastsShown[0].Title, QStringLiteral("Passwords will not be kept"));
        EXPECT_TRUE(ToastsShown[0].Body.contains(QStringLiteral("lost when the program closes")));
        EXPECT_EQ(ToastsShown[0].Duration, TimeSpan::FromSeconds(30));
        EXPECT_TRUE(Logged(LogLevel::Warning, "The credential vault runs in memory"));

        // Another activation of the same boot says nothing more.
        auto again = std::make_shared<Norv::Vorerev::Auth::ShellSession>(
            StoredTokens(), Norv::Vorerev::Core::MarketData::MarketBootstrap{}, 0);
        auto activation = Norv::Testing::Start(Root->ActivateSessionAsync(again));
        Settle();
        ASSERT_TRUE(activation.Result->Done);
        // A second activation alone adds no toast: the count is tied to the sign-in and not to the
        // number of shells built.
        EXPECT_EQ(ToastsShown.size(), 1u);

        // The next user, signed in after a sign-out, hears it again, in the language of the moment.
        SettingsObject->SetLanguage(AppLanguage::SimplifiedChinese);
        // A real sign-out and a second pairing follow, because only the end of a session makes the
        // warning due again. The language is switched before them to show that the toast's text is
        // chosen when it is sent.
        auto logout = Norv::Testing::Start(Root->LogoutCommand()->ExecuteAsync());
        Settle();
        ASSERT_TRUE(OnSignIn());
        EXPECT_EQ(ToastsShown.size(), 1u) << "nothing before the sign-in";
        DeviceLogin->Creates.back()->Resolve(Norv::Vorerev::Auth::Identity::DeviceLoginContext{
            "AB12CD34", "https://auth.example.test/device?code=AB12CD34",
            Clock->GetUtcNow() + TimeSpan::FromSeconds(600), "install-1"});
        Settle();
        DeviceLogin->Waits.back()->Resolve(StoredTokens("user-8"));
        Settle();
        Clock->Advance(TimeSpan::FromMilliseconds(350));
        Settle();
        ASSERT_TRUE(std::dynamic_pointer_cast<ShellViewModel>(Root->CurrentViewModel()));
        ASSERT_EQ(ToastsShown.size(), 2u);
        EXPECT_EQ(ToastsShown[1].Title, QStringLiteral("密码将不会被保存"));
        SettingsObject->SetLanguage(AppLanguage::English);
    }
}

TEST_F(RootFixture, ARequiredUpdateKeepsTheSignInScreenAndTheCheckerStartsOncePerProcess) {
    Make();
    Api->Version = [] {
        Norv::Testing::ViewModels::Dtos::VersionCheckResponse answer;
        answer.MustUpgrade = true;
        return answer;
    };
    auto locked = Boot();
    ASSERT_TRUE(locked.Result->Done);
    // The boot has ended, yet the sign-in screen stays and carries the lock itself. Retry on the
    // status screen is off, as trying again would not bring the update.
    auto login = std::dynamic_pointer_cast<DeviceLoginViewModel>(Root->CurrentViewModel());
    ASSERT_TRUE(login);
    EXPECT_TRUE(login->IsUpdateRequired());
    EXPECT_FALSE(Status->CanRetry());

    Api->Version = [] { return Norv::Testing::ViewModels::Dtos::VersionCheckResponse{}; };
    // A second boot of the same root, now allowed through. The checker's count stays at 1 over
    // both boots.
    auto shell = SignedIn();
    ASSERT_TRUE(shell);
    EXPECT_EQ(Checker->Starts, 1);
}

TEST_F(RootFixture, PresentingFromAnotherThreadWaitsForTheUiThread) {
    Make();
    auto screen = std::make_shared<StartupStatusViewModel>(nullptr, Ui, Clock);
    Settle(); // the language switch of the set-up has queued its notices
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        // PresentAsync does not come back to the worker until the UI thread has run its post, so
        // the flag set on the next line shows whether the call waited.
        QCoro::Task<void> task = Root->PresentAsync(screen, {});
        returned = true;
    });
    // A pending post is the sign that the worker has reached its wait. The queue was emptied
    // before the thread started, so the post can only be the worker's.
    while (Ui->Pending() == 0) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(returned.load());
    EXPECT_EQ(Root->CurrentViewModel(), Status);
    // Runs the post on this thread, which acts as the UI thread, and so releases the worker.
    // Joining before the drain would wait for ever.
    Ui->Drain();
    worker.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(Root->CurrentViewModel(), screen);
}

// ---- Sign-out ----

TEST_F(RootFixture, SignOutTearsDownInOrderAndBootsToSignIn) {
    Make();
    auto shell = SignedIn();
    ASSERT_TRUE(shell);
    ASSERT_TRUE(Orchestrator->IsBridged());
    J.Clear();

    auto logout = Norv::Testing::Start(Root->LogoutCommand()->ExecuteAsync()); // ends on the sign-in screen
    Settle();
    // The backend is told first, while the tokens still exist. Then the connection stops, the
    // tokens go and the state changes, and only after that are the local services reset, with the
    // data scope cleared last, once nothing works on it any more. The final three entries belong
    // to the new boot, which finds no token and goes to device sign-in.
    EXPECT_EQ(J.Calls(), (Strings{"api.logout", "ws.stop", "tokens.clear", "state LoginRequired logout",
                                  "equity.stop", "instances.reset", "snapshots.reset", "session.reset", "scope.clear",
                                  "state Connecting boot.version-check", "state LoginRequired no-token",
                                  "state LoginRequired device-login"}));
    EXPECT_FALSE(Orchestrator->IsBridged());
    EXPECT_FALSE(Tokens->Stored);
    EXPECT_TRUE(shell->IsDisposed());
    EXPECT_TRUE(shell->Session()->IsDisposed());
    EXPECT_FALSE(Root->ActiveSession());
    EXPECT_FALSE(Root->LogoutCommand()->CanExecute());
    EXPECT_TRUE(OnSignIn());
    EXPECT_TRUE(Logger->ByEventId(3).empty()); // the own "logout" transition is no forced end
}

TEST_F(RootFixture, SignOutWithTheBackendDownStillClearsEverything) {
    Make();
    ASSERT_TRUE(SignedIn());
    // Stands for a backend that cannot be reached. The user must still get out: the local tokens
    // are cleared all the same, and the failure is a warning.
    Api->Logout = [] { throw Norv::Vorerev::Auth::Http::AuthApiException(std::nullopt, 0, "no route to host"); };
    auto logout = Norv::Testing::Start(Root->LogoutCommand()->ExecuteAsync()); // ends on the sign-in screen
    Settle();
    EXPECT_TRUE(Logged(LogLevel::Warning, "Logout API call failed; clearing local tokens regardless."));
    EXPECT_FALSE(Tokens->Stored);
    EXPECT_TRUE(OnSignIn());
}

TEST_F(RootFixture, EveryTeardownStepRunsWhenEarlierOnesFailAndTheSessionBootsAgain) {
    Make();
    auto shell = SignedIn();
    ASSERT_TRUE(shell);
    J.Clear();
    // The failing steps are spread over the teardown, so each has others after it that must still
    // run.
    J.FailOn("ws.stop");
    J.FailOn("instances.reset");
    J.FailOn("session.reset");
    auto logout = Norv::Testing::Start(Root->LogoutCommand()->ExecuteAsync()); // ends on the sign-in screen
    Settle();
    // The list equals that of a sign-out without failures: a failed step neither stops nor
    // reorders the rest. Three failing steps give three log entries.
    EXPECT_EQ(From("api.logout"),
              (Strings{"api.logout", "ws.stop", "tokens.clear", "state LoginRequired logout", "equity.stop",
                       "instances.reset", "snapshots.reset", "session.reset", "scope.clear",
                       "state Connecting boot.version-check", "state LoginRequired no-token",
                       "state LoginRequired device-login"}));
    EXPECT_EQ(Logger->Containing("Session teardown step").size(), 3u);
    EXPECT_FALSE(Tokens->Stored);
    EXPECT_TRUE(shell->IsDisposed());
    EXPECT_TRUE(OnSignIn());
}

TEST_F(RootFixture, AForcedEndWhileSigningOutIsDropped) {
    Make();
    ASSERT_TRUE(SignedIn());
    // The backend closes the live session as it signs the device out.
    Api->Logout = [this] {
        J.Add("api.logout");
        // Raised from inside the logout call, when the sign-out is under way but the session is
        // not yet torn down. Were it accepted, the user would get a dialog about a session they
        // ended themselves and a second teardown.
        States->Raise(ConnectionState::LoginRequired, "ws.close.4015");
    };
    auto logout = Norv::Testing::Start(Root->LogoutCommand()->ExecuteAsync()); // ends on the sign-in screen
    Settle();
    EXPECT_TRUE(Dialogs->Requests.empty());
    EXPECT_TRUE(Logger->ByEventId(3).empty());
    EXPECT_TRUE(OnSignIn());
}

// ---- Forced end ----

TEST(RootForcedEndDetection, OnlyExactReasonsAndMessagesEndTheSession) {
    using Norv::Vorerev::Auth::State::ConnectionStateChangedEventArgs;
    struct Case {
        ConnectionState Next;
        std::optional<std::string> Reason;
        std::optional<Kind> Expected;
    };
    // State and reason must fit together, and the reason must match to the letter. "ws.close.4014"
    // counts with LoginRequired but not with Connecting, and neither capitals nor a trailing space
    // are forgiven. "ws.close.4001" together with Locked is no forced end either, so a new pair
    // has to be added as a whole.
    const Case cases[] = {
        {ConnectionState::LoginRequired, "ws.close.4001", Kind::AuthRequired},
        {ConnectionState::LoginRequired, "ws.handshake.401", Kind::AuthRequired},
        {ConnectionState::LoginRequired, "ws.close.4014", Kind::SsoKick},
        {ConnectionState::LoginRequired, "ws.close.4015", Kind::Revoked},
        {ConnectionState::Locked, "ws.reconnect-threshold", Kind::ConnectionUnrecoverable},
        {ConnectionState::Locked, "startup.failed", std::nullopt},
        {ConnectionState::Connecting, "ws.close.4014", std::nullopt},
        {ConnectionState::LoginRequired, "WS.CLOSE.4014", std::nullopt},
        {ConnectionState::LoginRequired, "ws.close.4014 ", std::nullopt},
        {ConnectionState::LoginRequired, "ws.handshake.401.refresh_failed", Kind::AuthRequired},
        {ConnectionState::Connecting, "ws.handshake.401.refresh_failed", std::nullopt},
        {ConnectionState::LoginRequired, "logout", std::nullopt},
        {ConnectionState::LoginRequired, std::nullopt, std::nullopt},
        {ConnectionState::Locked, "ws.close.4001", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto end = RootViewModel::ForcedEndOf(ConnectionStateChangedEventArgs{ConnectionState::Online, c.Next, c.Reason});
        ASSERT_EQ(end.has_value(), c.Expected.has_value()) << c.Reason.value_or("<none>");
        if (end) {
            EXPECT_EQ(end->Kind, *c.Expected);
            // The reason is passed on unchanged, as the log entry and the state change of the
            // teardown repeat it.
            EXPECT_EQ(end->Reason, *c.Reason);
        }
    }
    // Server messages take the second way in: the envelope's type is compared with case, and the
    // reason becomes "ws.message." followed by that type. A message without a type ends nothing.
    const auto message = [](std::optional<std::string> type) {
        Norv::Vorerev::Auth::Ws::WsServerMessageEventArgs e;
        e.Envelope.Type = std::move(type);
        return RootViewModel::ForcedEndOf(e);
    };
    EXPECT_EQ(message("SESSION_KICKED"), (RootViewModel::ForcedEnd{Kind::SsoKick, "ws.message.SESSION_KICKED"}));
    EXPECT_EQ(message("SESSION_REVOKED"), (RootViewModel::ForcedEnd{Kind::Revoked, "ws.message.SESSION_REVOKED"}));
    EXPECT_FALSE(message("session_revoked"));
    EXPECT_FALSE(message("PING"));
    EXPECT_FALSE(message(std::nullopt));
}

TEST(RootForcedEndDetection, EachKindHasItsDialogTexts) {
    AppSettingsViewModel settings;
    settings.SetLanguage(AppLanguage::English);
    struct Case {
        Kind K;
        const char* Title;
        const char* BodyStart;
    };
    // Two kinds share the title "Session ended" and differ only in the body, so the body has to be
    // compared as well to tell them apart.
    const Case cases[] = {
        {Kind::SsoKick, "Signed out on this device", "Your account was signed in on another device."},
        {Kind::Revoked, "Session ended", "This session was revoked. Please sign in again."},
        {Kind::ConnectionUnrecoverable, "Connection needs attention", "We could not restore the live connection"},
        {Kind::AuthRequired, "Session ended", "This session ended on another device."},
    };
    for (const Case& c : cases) {
        const auto request = RootViewModel::SessionEndedRequestOf(c.K, &settings);
        EXPECT_EQ(request.Title, QString::fromUtf8(c.Title));
        EXPECT_TRUE(request.Body.startsWith(QString::fromUtf8(c.BodyStart))) << request.Body.toStdString();
        EXPECT_EQ(request.ContinueLabel, "Sign in again");
    }
}

TEST_F(RootFixture, AKickFromAnotherDeviceShowsItsDialogOverTheTeardownAndSignInAfterIt) {
    Make();
    auto shell = SignedIn();
    ASSERT_TRUE(shell);
    J.Clear();
    // The live session's close reaches the machine from the client's own thread.
    std::thread([this] { States->Raise(ConnectionState::LoginRequired, "ws.close.4014"); }).join();
    Settle();
    // The dialog opens before the teardown, so the user learns the reason at once. There is no
    // "api.logout", since the session was ended from the other side, and the state carries the
    // close reason instead of "logout". No boot entries follow: the new boot waits until the
    // dialog is closed.
    EXPECT_EQ(J.Calls(), (Strings{"dialog.open Signed out on this device", "ws.stop", "tokens.clear",
                                  "state LoginRequired ws.close.4014", "equity.stop", "instances.reset",
                                  "snapshots.reset", "session.reset", "scope.clear"}));
    EXPECT_TRUE(shell->IsDisposed());
    EXPECT_EQ(Root->CurrentViewModel(), shell); // the disposed shell stays under the dialog
    const auto entry = Logger->Single(3);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->Message, "Forced session end started (SsoKick, reason=ws.close.4014).");

    // A second event while the first is handled is dropped: one dialog only.
    Ws->Receive("SESSION_KICKED");
    Settle();
    EXPECT_EQ(Dialogs->Requests.size(), 1u);

    // Closing the dialog is what starts the next boot. The event id is counted again afterwards to
    // show that the dropped message left no second entry.
    Dialogs->CloseLast();
    Settle();
    EXPECT_TRUE(OnSignIn());
    EXPECT_FALSE(Root->IsForcedEndRunning());
    EXPECT_EQ(Logger->ByEventId(3).size(), 1u);
}

TEST_F(RootFixture, ARevokedSessionMessageEndsTheSessionWithItsReason) {
    Make();
    ASSERT_TRUE(SignedIn());
    Ws->Receive("SESSION_REVOKED");
    Settle();
    ASSERT_EQ(Dialogs->Requests.size(), 1u);
    EXPECT_EQ(Dialogs->Requests[0].Title, "Session ended");
    const auto calls = J.Calls();
    // The message's own reason goes through the teardown into the state change, so the journal
    // tells a revoked session from a kick or a sign-out.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "state LoginRequired ws.message.SESSION_REVOKED"), calls.end());
    EXPECT_EQ(Logger->Single(3)->Message, "Forced session end started (Revoked, reason=ws.message.SESSION_REVOKED).");
    Dialogs->CloseLast();
    Settle();
    EXPECT_TRUE(OnSignIn());
}

TEST_F(RootFixture, ARefusedTokenSetEndsTheShellWithTheDialogAndOffersSignIn) {
    Make();
    auto shell = SignedIn();
    ASSERT_TRUE(shell);
    // A refused refresh comes as a state change like a close code does, and it must take the same
    // way: dialog, teardown, sign-in.
    std::thread([this] { States->Raise(ConnectionState::LoginRequired, "ws.handshake.401.refresh_failed"); }).join();
    Settle();
    ASSERT_EQ(Dialogs->Requests.size(), 1u);
    EXPECT_EQ(Dialogs->Requests[0].Title, "Session ended");
    EXPECT_EQ(Dialogs->Requests[0].ContinueLabel, "Sign in again");
    EXPECT_TRUE(shell->IsDisposed());
    EXPECT_EQ(Logger->Single(3)->Message,
              "Forced session end started (AuthRequired, reason=ws.handshake.401.refresh_failed).");
    Dialogs->CloseLast();
    Settle();
    EXPECT_TRUE(OnSignIn());
}

TEST_F(RootFixture, DuringStartUpTheOrchestratorsOwnTransitionsStartNothing) {
    Make();
    auto boot = Boot(); // no tokens: on the sign-in screen, no session yet
    ASSERT_TRUE(OnSignIn());
    // Both ways in are tried, the state change and the server message. With no active session
    // there is nothing to end, and reacting would tear down the boot that is waiting for the user.
    States->Raise(ConnectionState::LoginRequired, "ws.handshake.401");
    Ws->Receive("SESSION_KICKED");
    Settle();
    EXPECT_TRUE(Dialogs->Requests.empty());
    EXPECT_TRUE(Logger->ByEventId(3).empty());
}

TEST_F(RootFixture, WithoutTheDialogServiceTheBodyIsAToastAndTheBootStartsAtOnce) {
    auto deps = Deps();
    deps.SessionEndedDialogService = nullptr;
    Make(std::move(deps));
    ASSERT_TRUE(SignedIn());
    States->Raise(ConnectionState::Locked, "ws.reconnect-threshold");
    Settle();
    ASSERT_EQ(ToastsShown.size(), 1u);
    EXPECT_EQ(ToastsShown[0].Severity, Norv::Vorerev::App::StatusKind::Danger);
    // The toast has no title and carries the body the dialog would have shown. With no dialog to
    // close, the boot to the sign-in screen does not wait for the user.
    EXPECT_FALSE(ToastsShown[0].Title);
    EXPECT_TRUE(ToastsShown[0].Body.startsWith("We could not restore the live connection"));
    EXPECT_EQ(ToastsShown[0].Duration, TimeSpan::FromSeconds(8));
    EXPECT_TRUE(OnSignIn());
}

TEST_F(RootFixture, AForcedEndDuringActivationNeverShowsItsShell) {
    Make();
    Tokens->Stored = StoredTokens();
    // Holds the activation in its middle: the session object is already set, but the shell is not
    // built. A forced end arriving here has to stop the activation as well as clear up.
    Session->HoldInitialize();
    auto boot = Boot();
    ASSERT_TRUE(Session->IsInitializing());
    ASSERT_TRUE(Root->ActiveSession()); // past the point where a forced end applies

    States->Raise(ConnectionState::LoginRequired, "ws.close.4001");
    Settle();
    ASSERT_TRUE(boot.Result->Done);
    // The abandoned activation ends the boot quietly; the dialog tells the user, so an error on
    // top would be a second report of the same event.
    EXPECT_FALSE(boot.Result->Error);
    ASSERT_EQ(Dialogs->Requests.size(), 1u);
    EXPECT_FALSE(Tokens->Stored);
    EXPECT_FALSE(Root->ActiveSession());
    Dialogs->CloseLast();
    Settle();
    EXPECT_TRUE(OnSignIn());
    for (QObject* screen : Screens) {
        EXPECT_EQ(qobject_cast<ShellViewModel*>(screen), nullptr);
    }
    const auto calls = J.Calls();
    // The activation stopped at the held step, so the one after it never ran. That and the screens
    // above prove that the shell was not built and merely replaced.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "session.wait-auto-connect"), 0);
}

// ---- Disposal ----

TEST_F(RootFixture, DisposalReleasesTheRecorderTheTradingSessionAndTheSession) {
    Make();
    auto shell = SignedIn();
    ASSERT_TRUE(shell);
    // Taken before the disposal, as the test still needs the session object afterwards to see that
    // it was disposed.
    auto session = Root->ActiveSession();
    J.Clear();
    QCoro::waitFor(Root->DisposeAsync());
    // Closing the program is not a sign-out: the list has no "tokens.clear", no resets and no
    // "scope.clear", so the next start can go straight to the shell. The recorder ends before the
    // trading session.
    EXPECT_EQ(J.Calls(), (Strings{"equity.dispose", "session.dispose"}));
    // Both wait on brokers: neither runs on the UI thread.
    EXPECT_FALSE(Recorder->DisposedOnUiThread);
    EXPECT_FALSE(Session->DisposedOnUiThread);
    EXPECT_TRUE(session->IsDisposed());
    // Events after disposal reach nobody.
    States->Raise(ConnectionState::LoginRequired, "ws.close.4014");
    Settle();
    EXPECT_TRUE(Dialogs->Requests.empty());
    // Reset here so that the fixture's destructor does not dispose the root a second time.
    Root.reset();
}

TEST_F(RootFixture, DisposalEndsABootWaitingForSignInSilently) {
    Make();
    auto boot = Boot(); // waiting on the sign-in screen
    auto* login = Root->CurrentViewModelObject();
    (void)Root->DisposeAsync();
    // The held call ends only if its stop was requested, so this line works because the disposal
    // above has passed the stop on to the waiting boot.
    DeviceLogin->Creates.back()->CancelIfStopped();
    Settle();
    ASSERT_TRUE(boot.Result->Done);
    EXPECT_FALSE(boot.Result->Error);
    // The stopped boot must not put another screen up or report a failure: to the user the program
    // simply closes.
    EXPECT_EQ(Root->CurrentViewModelObject(), login);
    EXPECT_TRUE(Logger->ByLevel(LogLevel::Error).empty());
    Root.reset();
}

} // namespace
