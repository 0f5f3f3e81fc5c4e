/*
 * Drives a startup orchestrator from the version check through token validation or device sign-in
 * to a live session, with scripted fakes in place of the backend. Time and UI work move only when
 * a test advances the manual clock or pumps the queue, so a run can be halted at the sign-in
 * screen and inspected there. A test scripts the fakes, starts a run, completes the pairing by
 * hand if the run waits for it, then checks the outcome against recorded transitions, log entries
 * and status text. Table tests reuse one fixture for several runs, so recorded state has to be
 * reset between rounds.
 */
#include "BackendFakes.h"
#include "ViewModelTestSupport.h"

#include "Norv/Vorerev/App/ViewModels/RootViewModel.h"
#include "Norv/Vorerev/App/ViewModels/ShellViewModel.h"
#include "Norv/Vorerev/App/ViewModels/Startup/AppStartupOrchestrator.h"
#include "Norv/Testing/NotifyRecorder.h"

#include <thread>
#include "Norv/Vorerev/Auth/Http/AuthApiException.h"
#include "Norv/Vorerev/Auth/Http/AuthSessionException.h"
#include "Norv/Vorerev/Auth/Http/HttpRequestException.h"
#include "Norv/Vorerev/Auth/Identity/DeviceLoginCancelledException.h"
#include "Norv/Vorerev/Auth/Ws/WsUnauthorizedException.h"
#include "Norv/Testing/CapturingLogger.h"

#include <gtest/gtest.h>

namespace {

using Norv::Base::Instant;
using Norv::Base::LogLevel;
using Norv::Base::ManualTimeProvider;
using Norv::Base::TimeSpan;
using Norv::Testing::CapturingLogger;
using Norv::Testing::ManualUiQueue;
using namespace Norv::Testing::ViewModels;
using Norv::Vorerev::App::ViewModels::ScreenModelBase;
using Norv::Vorerev::App::ViewModels::Login::DeviceLoginViewModel;
using Norv::Vorerev::App::ViewModels::Startup::AppStartupOrchestrator;
using Norv::Vorerev::App::ViewModels::Startup::AppStartupOutcome;
using Norv::Vorerev::App::ViewModels::Startup::AppStartupResult;
using Norv::Vorerev::App::ViewModels::Startup::IScreenPresenter;
using Norv::Vorerev::App::ViewModels::Startup::StartupStatusViewModel;
using Norv::Vorerev::Auth::Http::AuthApiException;
using Norv::Vorerev::Auth::Http::AuthSessionException;
using Norv::Vorerev::Auth::Identity::DeviceLoginContext;
using Strings = std::vector<std::string>;

// Start value of the manual clock. The bootstrap's server time is compared with it, which holds
// only while a test has not advanced the clock.
const Instant T0 = Instant::FromUtc(2026, 5, 6, 7, 8, 9);

// Completes at once, so a run never waits on presentation itself. It keeps shared ownership of
// every screen, which lets tests look at a sign-in model after the run has disposed it.
class RecordingPresenter final : public IScreenPresenter {
public:
    std::vector<std::shared_ptr<ScreenModelBase>> Shown;
    QCoro::Task<void> PresentAsync(std::shared_ptr<ScreenModelBase> screen, std::stop_token) override {
        Shown.push_back(std::move(screen));
        co_return;
    }
    // Gives null both when nothing was shown and when the newest screen is of another type. The
    // pointer is borrowed: the entry in Shown keeps the model alive.
    DeviceLoginViewModel* LastLogin() const {
        return Shown.empty() ? nullptr : dynamic_cast<DeviceLoginViewModel*>(Shown.back().get());
    }
};

// Only the access token varies, so a test can tell from it whether a session came from the store
// or from a new pairing. The user id "user-7" is what the bootstrap falls back to without a
// profile.
TokenSet StoredTokens(const std::string& access = "stored-access") {
    TokenSet tokens;
    tokens.AccessToken = access;
    tokens.RefreshToken = "stored-refresh";
    tokens.UserSubjectId = "user-7";
    tokens.SessionSubjectId = "session-7";
    return tokens;
}

// Declaration order matters: Status is built from Settings, Ui and Clock, so those must come
// first. Orchestrator is declared last and is therefore destroyed first, while the fakes and the
// fixture captured by its callback still exist.
struct OrchestratorFixture : testing::Test {
    std::shared_ptr<ManualUiQueue> Ui = std::make_shared<ManualUiQueue>();
    std::shared_ptr<ManualTimeProvider> Clock = std::make_shared<ManualTimeProvider>(T0);
    std::shared_ptr<ScriptedApi> Api = std::make_shared<ScriptedApi>();
    std::shared_ptr<MemoryTokenStore> Tokens = std::make_shared<MemoryTokenStore>();
    std::shared_ptr<ScriptedDeviceLogin> DeviceLogin = std::make_shared<ScriptedDeviceLogin>();
    std::shared_ptr<RecordingStateMachine> States = std::make_shared<RecordingStateMachine>();
    std::shared_ptr<ScriptedWsClient> Ws = std::make_shared<ScriptedWsClient>();
    std::shared_ptr<CapturingLogger> Logger = std::make_shared<CapturingLogger>();
    std::shared_ptr<FakeUpdateNotifier> Notifier = std::make_shared<FakeUpdateNotifier>();
    std::shared_ptr<RecordingRuntimeConfig> Runtime = std::make_shared<RecordingRuntimeConfig>();
    std::shared_ptr<FakeScreenSettings> Settings = std::make_shared<FakeScreenSettings>();
    std::shared_ptr<StartupStatusViewModel> Status = std::make_shared<StartupStatusViewModel>(Settings, Ui, Clock);
    std::shared_ptr<Norv::Vorerev::Auth::AuthOptions> Options = std::make_shared<Norv::Vorerev::Auth::AuthOptions>();
    RecordingPresenter Presenter;
    std::unique_ptr<AppStartupOrchestrator> Orchestrator;

    OrchestratorFixture() {
        // Set before the orchestrator is built from these options; the same string is later
        // expected in the version request and at the notifier.
        Options->AppVersion = "1.4.2";
        // The callback makes a new sign-in model on each call, but hands it the fixture's own
        // DeviceLogin, Clock and Ui. That sharing is what allows ApprovePairing to drive whichever
        // model is on screen.
        Orchestrator = std::make_unique<AppStartupOrchestrator>(
            Api, Tokens, DeviceLogin, States, Ws, Clock, Options,
            [this] {
                return std::make_shared<DeviceLoginViewModel>(DeviceLogin, std::make_shared<RecordingLauncher>(),
                                                              std::make_shared<RecordingClipboard>(), Clock, Settings,
                                                              Logger, nullptr, Notifier, Ui);
            },
            Status, Logger, Runtime, Notifier, Ui);
    }

    // The qualified name is required: this member hides the free function of the same name, so an
    // unqualified call with an argument would not compile.
    void Settle() { Norv::Testing::ViewModels::Settle(*Ui); }

    // The user approves the code now on screen; the flow hands the tokens over 350 ms later.
    void ApprovePairing(const std::string& access = "paired-access") {
        // Lets the sign-in get as far as asking for a code; before that there is no request to
        // resolve.
        Settle();
        // A failed ASSERT returns from this helper only, and the calling test carries on, which is
        // why callers check Done afterwards.
        ASSERT_FALSE(DeviceLogin->Creates.empty());
        // Takes the newest request, since earlier rounds on the same fixture leave theirs in the
        // list. The code expires 600 s ahead, far beyond the 350 ms the clock moves below.
        DeviceLogin->Creates.back()->Resolve(
            DeviceLoginContext{"AB12CD34", "https://auth.example.test/device?code=AB12CD34",
                               Clock->GetUtcNow() + TimeSpan::FromSeconds(600), "install-1"});
        // The wait for approval begins only after the code has been delivered, so this pump must
        // come before Waits is read.
        Settle();
        TokenSet tokens = StoredTokens(access);
        tokens.UserSubjectId = "user-paired";
        DeviceLogin->Waits.back()->Resolve(tokens);
        Settle();
        // The hand-over delay runs on the manual clock. Without this step the run would stay
        // suspended however often the queue is pumped.
        Clock->Advance(TimeSpan::FromMilliseconds(350));
        Settle();
    }

    // Starts a run and pumps until nothing more is queued. The run may still be waiting for
    // sign-in on return, so Done has to be checked before Value is read.
    Running<AppStartupResult> Run(std::stop_token token = {}) {
        auto running = Start(Orchestrator->RunAsync(&Presenter, token));
        Settle();
        return running;
    }
};

TEST_F(OrchestratorFixture, StoredTokensThatWorkGoStraightOnline) {
    Tokens->Stored = StoredTokens();
    Api->Config = [] {
        Dtos::DesktopConfigResponse config;
        config.Ws = Dtos::DesktopWsConfig{"wss://backend.example.test/ws/desktop", 20, 3, 500, 9000};
        return config;
    };
    auto run = Run();
    ASSERT_TRUE(run.Result->Done);
    ASSERT_FALSE(run.Result->Error);
    const AppStartupResult& result = *run.Result->Value;
    EXPECT_EQ(result.Outcome, AppStartupOutcome::Online);
    ASSERT_TRUE(result.Session);
    EXPECT_EQ(result.Session->Tokens().AccessToken, "stored-access");
    EXPECT_EQ(result.Session->Bootstrap().Type, "snapshot");
    EXPECT_EQ(result.Session->Bootstrap().ServerTime, T0);
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(States->Transitions, (Strings{"Connecting boot.version-check", "Connecting ws.start", "Online ws.online"}));
    EXPECT_EQ(Api->VersionArgs, (Strings{"WIN", "X64", "1.4.2"}));
    EXPECT_EQ(Notifier->Applied, Strings{"1.4.2"});
    EXPECT_EQ(Runtime->Applied, Strings{"wss://backend.example.test/ws/desktop 20"});
    EXPECT_EQ(Status->HeadingKey(), "StartupHeadingLoadingAccount");
    // Working tokens need no screen at all, and the live session's states are already bridged when
    // the run ends.
    EXPECT_TRUE(Presenter.Shown.empty());
    EXPECT_TRUE(Orchestrator->IsBridged());
    // No token value ever reaches a log line or the result's text.
    for (const auto& message : Logger->Messages()) {
        EXPECT_EQ(message.find("stored-access"), std::string::npos);
    }
    EXPECT_EQ(result.ToString().find("stored-access"), std::string::npos);
}

TEST_F(OrchestratorFixture, RequiredUpgradePresentsTheSignInScreenWithoutStartingItAndLocks) {
    Tokens->Stored = StoredTokens();
    // Tokens are stored on purpose: the upgrade answer must end the run before they are even read,
    // which the zero load count below confirms.
    Api->Version = [] {
        Dtos::VersionCheckResponse answer;
        answer.MustUpgrade = true;
        answer.Latest = "2.0.0";
        return answer;
    };
    auto run = Run();
    ASSERT_TRUE(run.Result->Done);
    EXPECT_EQ(run.Result->Value->Outcome, AppStartupOutcome::Locked);
    ASSERT_TRUE(run.Result->Value->VersionInfo);
    EXPECT_TRUE(run.Result->Value->VersionInfo->MustUpgrade);
    EXPECT_EQ(States->Transitions, (Strings{"Connecting boot.version-check", "Locked version.must-upgrade"}));
    // The screen is shown in its update-required form, yet no pairing code is requested, so the
    // user cannot sign in from it.
    ASSERT_NE(Presenter.LastLogin(), nullptr);
    EXPECT_TRUE(Presenter.LastLogin()->IsUpdateRequired());
    EXPECT_TRUE(DeviceLogin->Creates.empty());
    EXPECT_EQ(Tokens->Loads, 0);
}

// Each way into the device sign-in, with the transitions it produces.
TEST_F(OrchestratorFixture, EveryRoadToTheDeviceSignInAndItsReasons) {
    // Validate throws what the backend check should fail with, or does nothing. An empty Logged
    // skips the log check for that case.
    struct Case {
        const char* Name;
        bool Stored;
        std::function<void()> Validate;
        Strings Expected;
        std::string Logged;
    };
    // A kicked session puts its own code into the transition, while unreachable backend and
    // expired token both give "validate.failed" and differ only in the log. In the last case the
    // missing error code is logged as "unknown", and the capitals in "EXPIRED" do not stop it from
    // counting as expiry.
    const std::vector<Case> cases = {
        {"no stored tokens", false, [] {},
         {"Connecting boot.version-check", "LoginRequired no-token", "LoginRequired device-login", "Connecting ws.start",
          "Online ws.online"},
         ""},
        {"session kicked", true,
         [] { throw AuthSessionException(std::string("auth.session-kicked"), 401, "Session was kicked."); },
         {"Connecting boot.version-check", "LoginRequired auth.session-kicked", "LoginRequired device-login",
          "Connecting ws.start", "Online ws.online"},
         "Session no longer usable (auth.session-kicked); clearing tokens and re-running device login."},
        {"backend unreachable", true,
         [] { throw Norv::Vorerev::Auth::Http::HttpRequestException("Connection refused"); },
         {"Connecting boot.version-check", "LoginRequired validate.failed", "LoginRequired device-login",
          "Connecting ws.start", "Online ws.online"},
         "Session validate failed; falling back to device login."},
        {"expired token", true,
         [] { throw AuthSessionException(std::string("auth.token-expired"), 401, "Token expired."); },
         {"Connecting boot.version-check", "LoginRequired validate.failed", "LoginRequired device-login",
          "Connecting ws.start", "Online ws.online"},
         "Session validate found expired credentials (401/auth.token-expired); clearing tokens and re-running device "
         "login: Token expired."},
        {"jwt expired without code", true, [] { throw AuthApiException(std::nullopt, 401, "jwt EXPIRED at 12:00"); },
         {"Connecting boot.version-check", "LoginRequired validate.failed", "LoginRequired device-login",
          "Connecting ws.start", "Online ws.online"},
         "Session validate found expired credentials (401/unknown); clearing tokens and re-running device login: jwt "
         "EXPIRED at 12:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The fakes outlive each round, so counters and lists start afresh; otherwise the exact
        // comparisons below would include the previous case.
        States->Transitions.clear();
        Logger->Clear();
        Tokens->Clears = 0;
        Tokens->Stored = c.Stored ? std::optional<TokenSet>(StoredTokens()) : std::nullopt;
        Api->Validate = c.Validate;
        auto run = Run();
        // The run must be parked at the sign-in here; finishing now would mean the rejected tokens
        // had been accepted or the run had failed.
        EXPECT_FALSE(run.Result->Done);
        ASSERT_NE(Presenter.LastLogin(), nullptr);
        EXPECT_TRUE(Presenter.LastLogin()->DetailsMessage().isEmpty()); // no notice on this road
        ApprovePairing();
        ASSERT_TRUE(run.Result->Done);
        ASSERT_FALSE(run.Result->Error);
        EXPECT_EQ(run.Result->Value->Outcome, AppStartupOutcome::Online);
        EXPECT_EQ(run.Result->Value->Session->Tokens().AccessToken, "paired-access");
        EXPECT_EQ(States->Transitions, c.Expected);
        // One clear for each stored set that was rejected, including when the backend was merely
        // unreachable; with nothing stored there is nothing to clear.
        EXPECT_EQ(Tokens->Clears, c.Stored ? 1 : 0);
        EXPECT_TRUE(Presenter.LastLogin()->IsDisposed());
        if (!c.Logged.empty()) {
            EXPECT_EQ(Logger->Containing(c.Logged).size(), 1u) << c.Logged;
        }
    }
}

TEST_F(OrchestratorFixture, ExpiredCredentialsAreLoggedWithTheirOwnEventId) {
    Tokens->Stored = StoredTokens();
    Api->Validate = [] { throw AuthSessionException(std::string("auth.token-expired"), 401, "Token expired."); };
    std::stop_source stop;
    auto run = Run(stop.get_token());
    // Looks the entry up by event id 101. Expiry is an ordinary event, so it is expected at
    // Information level with no warning beside it.
    const auto entry = Logger->Single(101);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->EventId.Name, "LogSessionValidateExpired");
    EXPECT_EQ(entry->Level, LogLevel::Information);
    EXPECT_TRUE(Logger->ByLevel(LogLevel::Warning).empty());
    // The run now waits for the sign-in; end it so nothing is left suspended.
    stop.request_stop();
    for (auto& wait : DeviceLogin->Creates) {
        wait->CancelIfStopped();
    }
    Settle();
}

TEST_F(OrchestratorFixture, StoredTokensRefusedByTheLiveSessionSignInAgainWithTheNoticeAndRetryOnce) {
    struct Case {
        const char* Name;
        std::function<void()> Failure;
        std::string Reason;
    };
    const std::vector<Case> cases = {
        {"401 at the handshake", [] { throw Norv::Vorerev::Auth::Ws::WsUnauthorizedException("401"); },
         "ws.handshake.401"},
        {"other start failure", [] { throw Norv::Base::TimeoutException("no answer"); }, "ws.cached-start.failed"},
    };
    // The notice is looked up by key when the sign-in opens, so its text has to be in the settings
    // before the run starts.
    Settings->Texts.insert("LoginCachedSessionResetNotice",
                           "Your saved session could not connect. Please sign in again.");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        States->Transitions.clear();
        Ws->StartedWith.clear();
        Tokens->Stored = StoredTokens();
        // One scripted failure covers only the first start. The second start, made with the paired
        // token, then succeeds.
        Ws->Starts = {c.Failure};
        auto run = Run();
        ASSERT_NE(Presenter.LastLogin(), nullptr);
        EXPECT_EQ(Presenter.LastLogin()->DetailsMessage(),
                  "Your saved session could not connect. Please sign in again.");
        // The refused tokens are already gone while the sign-in is still open, so they do not
        // depend on the pairing being completed.
        EXPECT_FALSE(Tokens->Stored);
        ApprovePairing();
        ASSERT_TRUE(run.Result->Done);
        ASSERT_FALSE(run.Result->Error);
        EXPECT_EQ(run.Result->Value->Outcome, AppStartupOutcome::Online);
        // Exactly two starts, in this order: the stored token is tried once, then the new one. The
        // second is announced as "ws.retry-after-login" instead of "ws.start".
        EXPECT_EQ(Ws->StartedWith, (Strings{"stored-access", "paired-access"}));
        EXPECT_EQ(States->Transitions,
                  (Strings{"Connecting boot.version-check", "Connecting ws.start", "LoginRequired " + c.Reason,
                           "LoginRequired device-login", "Connecting ws.retry-after-login", "Online ws.online"}));
        EXPECT_EQ(Logger->Containing("Desktop WS could not start with the cached token").size(), 1u);
        // Emptied at the end of the round so that the count of one holds for the next case as
        // well.
        Logger->Clear();
    }
}

TEST_F(OrchestratorFixture, StartUpFailuresLockTheStatusScreen) {
    // Arrange receives the fixture as an argument, so the lambdas in the table can script its
    // fakes without capturing anything.
    struct Case {
        const char* Name;
        bool Stored;
        std::function<void(OrchestratorFixture&)> Arrange;
        bool NeedsPairing;
        std::string Message;
        Strings Expected;
    };
    // A failed start leads to another sign-in only when the token came from the store. After a
    // fresh sign-in the first failure is final, as is a failure of the retry.
    const std::vector<Case> cases = {
        {"live session fails after a fresh sign-in", false,
         [](OrchestratorFixture& f) { f.Ws->Starts = {[] { throw Norv::Vorerev::Auth::Ws::WsUnauthorizedException("refused"); }}; },
         true, "refused",
         {"Connecting boot.version-check", "LoginRequired no-token", "LoginRequired device-login", "Connecting ws.start",
          "Locked startup.failed"}},
        {"retry after the new sign-in fails too", true,
         [](OrchestratorFixture& f) {
             // The first entry rejects the stored token and the second rejects the paired one, so
             // the message shown to the user is "second".
             f.Ws->Starts = {[] { throw Norv::Vorerev::Auth::Ws::WsUnauthorizedException("first"); },
                             [] { throw Norv::Base::TimeoutException("second"); }};
         },
         true, "second",
         {"Connecting boot.version-check", "Connecting ws.start", "LoginRequired ws.handshake.401",
          "LoginRequired device-login", "Connecting ws.retry-after-login", "Locked startup.failed"}},
        {"desktop settings unreadable", true,
         [](OrchestratorFixture& f) {
             // Settings are read before the live session starts, so this case has no "Connecting
             // ws.start" and never reaches a sign-in.
             f.Api->Config = []() -> Dtos::DesktopConfigResponse { throw AuthApiException(std::nullopt, 500, "config down"); };
         },
         false, "config down", {"Connecting boot.version-check", "Locked startup.failed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        States->Transitions.clear();
        Logger->Clear();
        // The previous round left the screen locked with a failure heading; without this reset the
        // checks below could pass on old state.
        Status->SetStatus("StartupHeadingStarting", "StartupDetailStarting", false);
        Api->Config = [] { return Dtos::DesktopConfigResponse{}; };
        Tokens->Stored = c.Stored ? std::optional<TokenSet>(StoredTokens()) : std::nullopt;
        c.Arrange(*this);
        auto run = Run();
        if (c.NeedsPairing) {
            ApprovePairing();
        }
        ASSERT_TRUE(run.Result->Done);
        // The failure is returned as a result with its Error filled in, not thrown out of the
        // task, so the task's own Error stays empty.
        ASSERT_FALSE(run.Result->Error);
        EXPECT_EQ(run.Result->Value->Outcome, AppStartupOutcome::Failed);
        EXPECT_TRUE(run.Result->Value->Error);
        EXPECT_EQ(States->Transitions, c.Expected);
        EXPECT_EQ(Status->HeadingKey(), "StartupHeadingStartupFailed");
        EXPECT_EQ(Status->LocalizedDetail().toStdString(), c.Message);
        EXPECT_TRUE(Status->IsLocked());
        EXPECT_TRUE(Logger->HasMessage(LogLevel::Error, "Startup orchestrator crashed."));
    }
}

TEST_F(OrchestratorFixture, SignInCancelledInTheBrowserIsAStartUpFailureWithItsMessage) {
    // Nothing is stored in this test, so the run goes to the sign-in by itself.
    auto run = Run();
    Settle();
    DeviceLogin->Creates.back()->Resolve(DeviceLoginContext{"AB12CD34", "https://auth.example.test/d",
                                                            T0 + TimeSpan::FromSeconds(60), "install-1"});
    Settle();
    // The cancellation arrives as a failure of the approval wait. No clock advance is needed,
    // because the hand-over delay applies only to received tokens.
    DeviceLogin->Waits.back()->Fail(
        Norv::Vorerev::Auth::Identity::DeviceLoginCancelledException("Pairing was cancelled by the user."));
    Settle();
    ASSERT_TRUE(run.Result->Done);
    EXPECT_EQ(run.Result->Value->Outcome, AppStartupOutcome::Failed);
    EXPECT_EQ(Status->LocalizedDetail(), "Pairing was cancelled by the user.");
    EXPECT_TRUE(Presenter.LastLogin()->IsDisposed());
}

TEST_F(OrchestratorFixture, VersionCheckFailureIsAWarningAndCancellationPropagates) {
    Tokens->Stored = StoredTokens();
    // A failed version check must not block startup: the stored tokens still bring the run online,
    // with only a warning logged.
    Api->Version = []() -> Dtos::VersionCheckResponse { throw Norv::Vorerev::Auth::Http::HttpRequestException("down"); };
    auto run = Run();
    ASSERT_TRUE(run.Result->Done);
    EXPECT_EQ(run.Result->Value->Outcome, AppStartupOutcome::Online);
    EXPECT_TRUE(Logger->HasMessage(LogLevel::Warning, "Version check failed; continuing with login flow."));

    // Cancelled while the sign-in screen waits: no result, no failure state.
    Tokens->Stored.reset();
    // Cleared so that the last entry checked below comes from the cancelled run and not from the
    // successful one before it.
    States->Transitions.clear();
    std::stop_source stop;
    auto cancelled = Run(stop.get_token());
    ASSERT_FALSE(cancelled.Result->Done);
    stop.request_stop();
    DeviceLogin->Creates.back()->CancelIfStopped();
    Settle();
    ASSERT_TRUE(cancelled.Result->Done);
    // Cancellation leaves the task as an exception, unlike other startup errors, which become a
    // Failed result. The last transition therefore stays at the sign-in and no "Locked" follows.
    EXPECT_TRUE(cancelled.Result->FailedWith<Norv::Base::OperationCanceledException>());
    EXPECT_EQ(States->Transitions.back(), "LoginRequired device-login");
    EXPECT_TRUE(Presenter.LastLogin()->IsDisposed());

    // A null presenter is refused before the run first suspends, so the task is done without any
    // pumping.
    auto refused = Start(Orchestrator->RunAsync(nullptr, {}));
    ASSERT_TRUE(refused.Result->Done);
    EXPECT_TRUE(refused.Result->FailedWith<Norv::Base::ArgumentNullException>());
}

TEST_F(OrchestratorFixture, ProfileDecidesTheBootstrapAndItsAbsenceFallsBackToTheTokens) {
    TokenSet tokens = StoredTokens();
    // Without a profile only the user id can be filled in from the tokens; address and display
    // name stay empty instead of being invented.
    auto none = Orchestrator->BuildBootstrap(std::nullopt, tokens);
    EXPECT_EQ(none.UserId, "user-7");
    EXPECT_EQ(none.WalletAddress, "");
    EXPECT_EQ(none.DisplayName, "");
    EXPECT_EQ(none.ActiveChainName, "NORV");
    EXPECT_EQ(none.ConnectedAccountCount, 0);

    Dtos::MeView me;
    me.SubjectId = "subject-9";
    me.Address = "0xprofile";
    const std::string primary = "0x1234567890abcdef1234567890abcdef12345678"; // 42 characters
    // The first wallet flagged true wins: the unflagged one ahead of it is passed over, and the
    // flagged one after it is ignored.
    me.Wallets = std::make_shared<const std::vector<Dtos::WalletInfo>>(std::vector<Dtos::WalletInfo>{
        {std::string("0xsecondary"), false}, {primary, true}, {std::string("0xother"), true}});
    auto full = Orchestrator->BuildBootstrap(me, tokens);
    EXPECT_EQ(full.UserId, "subject-9");
    EXPECT_EQ(full.WalletAddress, primary);
    // The short form keeps the first six and last four characters, so the 42-character address
    // becomes "0x1234...5678".
    EXPECT_EQ(full.DisplayName, "0x1234...5678");

    // With no wallet list, the profile's own address is used.
    me.Wallets.reset();
    EXPECT_EQ(Orchestrator->BuildBootstrap(me, tokens).WalletAddress, "0xprofile");

    EXPECT_EQ(AppStartupOrchestrator::ShortAddress("0x1234567890a"), "0x1234567890a"); // 13 stays whole
    // Shortening starts at 14 characters, where 6 + 3 dots + 4 gives 13 and first saves space.
    EXPECT_EQ(AppStartupOrchestrator::ShortAddress("0x1234567890ab"), "0x1234...90ab");

    // A failing profile read still signs in, with the tokens' user id.
    Tokens->Stored = tokens;
    Api->Me = []() -> Dtos::MeView { throw AuthApiException(std::nullopt, 500, "profile down"); };
    auto run = Run();
    ASSERT_TRUE(run.Result->Done);
    EXPECT_EQ(run.Result->Value->Outcome, AppStartupOutcome::Online);
    EXPECT_FALSE(run.Result->Value->Me);
    EXPECT_EQ(run.Result->Value->Session->Bootstrap().UserId, "user-7");
    // The profile error costs one warning and nothing more; the session is built as if there were
    // no profile.
    EXPECT_EQ(Logger->ByLevel(LogLevel::Warning).size(), 1u);
}

TEST_F(OrchestratorFixture, BridgeForwardsClientStatesInArrivalOrderOnceAndDetaches) {
    Orchestrator->DetachWsStateMachine(); // without a bridge: nothing
    Tokens->Stored = StoredTokens();
    auto first = Run();
    auto second = Run(); // bridged again: still one subscription
    // Both runs end with the bridge in place, but a second subscription would forward every state
    // twice.
    EXPECT_EQ(Ws->States.Count(), 1u);

    // Drops what the two runs recorded, leaving only forwarded states to compare.
    States->Transitions.clear();
    Ws->States.Raise({ConnectionState::Connecting, "ws.reconnect"});
    Ws->States.Raise({ConnectionState::Online, "ws.reconnected"});
    Ws->States.Raise({ConnectionState::LoginRequired, "ws.close.4001"});
    EXPECT_TRUE(States->Transitions.empty()); // forwarded through the UI queue
    Settle();
    EXPECT_EQ(States->Transitions,
              (Strings{"Connecting ws.reconnect", "Online ws.reconnected", "LoginRequired ws.close.4001"}));

    Orchestrator->DetachWsStateMachine();
    EXPECT_EQ(Ws->States.Count(), 0u);
    Ws->States.Raise({ConnectionState::Online, "ignored"});
    Settle();
    // Still the three from before: a state raised after detaching is not forwarded, even once the
    // queue is pumped.
    EXPECT_EQ(States->Transitions.size(), 3u);
}

TEST(AppStartupResultTest, ComparesSessionsByIdentityAndPrintsNoToken) {
    auto session = std::make_shared<Norv::Vorerev::Auth::ShellSession>(
        StoredTokens("secret-token"), Norv::Vorerev::Core::MarketData::MarketBootstrap{}, 0);
    const auto a = AppStartupResult::Online(session, std::nullopt, std::nullopt);
    EXPECT_EQ(a, AppStartupResult::Online(session, std::nullopt, std::nullopt));
    // Same tokens and bootstrap as the first session but a separate object, so the results must
    // differ: equality follows the pointer, not the contents.
    auto other = std::make_shared<Norv::Vorerev::Auth::ShellSession>(
        StoredTokens("secret-token"), Norv::Vorerev::Core::MarketData::MarketBootstrap{}, 0);
    EXPECT_NE(a, AppStartupResult::Online(other, std::nullopt, std::nullopt));
    // The session prints as its type name alone, which keeps "secret-token" out of the text, and
    // empty optionals print as nothing after the equals sign.
    EXPECT_EQ(a.ToString(),
              "AppStartupResult { Session = ShellSession, Me = , DesktopConfig = , VersionInfo = , Error = , Outcome = "
              "Online }");
    EXPECT_EQ(AppStartupResult::Locked(std::nullopt).Outcome, AppStartupOutcome::Locked);
}


} // namespace
