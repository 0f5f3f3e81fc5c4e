/*
 * Exercises the device-login screen's view model: pairing, expiry, cancellation, translated texts,
 * the update prompt and the QR image. Time and UI work move only when a test says so: it starts a
 * flow, settles the UI queue, resolves or fails the pending service call, settles again and then
 * checks the properties. Settling after an action matters because results reach the screen through
 * the queue. The update-install tests are the exception, since the updater answers on its own
 * thread, so they pump the Qt event loop until a condition holds.
 */
#include "ViewModelTestSupport.h"

#include "Norv/Vorerev/App/ViewModels/Login/DeviceLoginViewModel.h"
#include "Norv/Vorerev/Auth/Http/AuthApiException.h"
#include "Norv/Vorerev/Auth/Identity/DeviceLoginCancelledException.h"
#include "Norv/Vorerev/Auth/Identity/DeviceLoginExpiredException.h"
#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Testing/NotifyRecorder.h"

#include <gtest/gtest.h>

#include <zbar.h>

#include <chrono>
#include <thread>

namespace {

using Norv::Base::Instant;
using Norv::Base::LogLevel;
using Norv::Base::ManualTimeProvider;
using Norv::Base::TimeSpan;
using Norv::Testing::CapturingLogger;
using Norv::Testing::ManualUiQueue;
using Norv::Testing::NotifyRecorder;
using namespace Norv::Testing::ViewModels;
using Norv::Vorerev::App::ViewModels::Login::DeviceLoginViewModel;
using Norv::Vorerev::App::ViewModels::Login::LoginVisualPhase;
using Norv::Vorerev::App::ViewModels::Login::UpdateCheckState;
using Norv::Vorerev::Auth::Identity::DeviceLoginCancelledException;
using Norv::Vorerev::Auth::Identity::DeviceLoginContext;
using Norv::Vorerev::Auth::Identity::DeviceLoginExpiredException;
using Norv::Vorerev::Auth::Identity::DeviceLoginPhase;
using Norv::Vorerev::Auth::Identity::TokenSet;

// Expiry times are given relative to this fixed start, so the countdown texts do not depend on the
// real date.
const Instant T0 = Instant::FromUtc(2026, 5, 6, 7, 8, 9);

// Holds the collaborators that Make hands to a view model. A test that needs different ones
// replaces or fills the fields before calling Make; replacing a pointer later affects just the
// next view model.
struct LoginFixture : testing::Test {
    std::shared_ptr<ManualUiQueue> Ui = std::make_shared<ManualUiQueue>();
    std::shared_ptr<ManualTimeProvider> Clock = std::make_shared<ManualTimeProvider>(T0);
    std::shared_ptr<FakeScreenSettings> Settings = std::make_shared<FakeScreenSettings>();
    std::shared_ptr<ScriptedDeviceLogin> Service = std::make_shared<ScriptedDeviceLogin>();
    std::shared_ptr<RecordingLauncher> Launcher = std::make_shared<RecordingLauncher>();
    std::shared_ptr<RecordingClipboard> Clipboard = std::make_shared<RecordingClipboard>();
    std::shared_ptr<CapturingLogger> Logger = std::make_shared<CapturingLogger>();
    std::shared_ptr<FakeUpdateNotifier> Notifier = std::make_shared<FakeUpdateNotifier>();
    // Null unless a test sets it, which means a view model without an updater.
    std::shared_ptr<ScriptedUpdateService> Updates;

    std::unique_ptr<DeviceLoginViewModel> Make() {
        return std::make_unique<DeviceLoginViewModel>(Service, Launcher, Clipboard, Clock, Settings, Logger, Updates,
                                                      Notifier, Ui);
    }

    // The code also goes into the approval address, so a test can check both from one value.
    static DeviceLoginContext Context(const std::string& code, Instant expires) {
        return DeviceLoginContext{code, "https://auth.example.test/device?code=" + code, expires, "install-1"};
    }
    static TokenSet Tokens() {
        TokenSet tokens;
        tokens.AccessToken = "access";
        tokens.UserSubjectId = "user-1";
        return tokens;
    }
    // The qualified name is needed: inside the class a plain Settle finds this member first, which
    // takes no argument.
    void Settle() { Norv::Testing::ViewModels::Settle(*Ui); }
};

// Walks the successful path. The task completes 350 ms after the approval, so the screen has time
// to show the verifying state before the tokens are handed back.
TEST_F(LoginFixture, ApprovedPairingShowsCodeQrAndCountdownThenHandsTokensBackAfterThePause) {
    auto vm = Make();
    auto run = Start(vm->StartAsync({}));
    Settle();
    // Asserted and not just expected, because the next line indexes the list.
    ASSERT_EQ(Service->Creates.size(), 1u);
    Service->Creates[0]->Resolve(Context("AB12CD34", T0 + TimeSpan::FromSeconds(600)));
    Settle();

    EXPECT_EQ(vm->PairingCodeDisplay(), "AB12-CD34");
    EXPECT_EQ(vm->ApproveUrl(), "https://auth.example.test/device?code=AB12CD34");
    EXPECT_FALSE(vm->QrCodeImage().isNull());
    // 600 seconds are 10 whole minutes, hence 10:00; one second later 599 seconds read 09:59.
    EXPECT_EQ(vm->RemainingTimeText(), "10:00");
    EXPECT_TRUE(vm->HasPairingCode());
    EXPECT_EQ(vm->Phase(), DeviceLoginPhase::WaitingForApproval);
    EXPECT_TRUE(vm->IsWaiting());

    Clock->Advance(TimeSpan::FromSeconds(1));
    Settle();
    EXPECT_EQ(vm->RemainingTimeText(), "09:59");

    Service->Waits[0]->Resolve(Tokens());
    Settle();
    EXPECT_EQ(vm->Phase(), DeviceLoginPhase::Approved);
    EXPECT_EQ(vm->VisualPhase(), LoginVisualPhase::Verifying);
    // Approval alone does not finish the flow: the tokens have arrived, but the pause is still
    // running.
    EXPECT_FALSE(run.Result->Done);

    // The two steps pin the pause from both sides: nothing at 349 ms, done at 349 + 1 = 350 ms.
    Clock->Advance(TimeSpan::FromMilliseconds(349));
    Settle();
    EXPECT_FALSE(run.Result->Done);
    Clock->Advance(TimeSpan::FromMilliseconds(1));
    Settle();
    ASSERT_TRUE(run.Result->Done);
    // Checked before Value is dereferenced on the next line.
    ASSERT_FALSE(run.Result->Error);
    EXPECT_EQ(run.Result->Value->UserSubjectId, "user-1");
    EXPECT_EQ(vm->VisualPhase(), LoginVisualPhase::Success);
    EXPECT_TRUE(vm->IsSuccessVisual());
}

// An expired code does not end the flow: the same StartAsync run waits 1500 ms and then asks the
// service for another code. The old code and image stay on screen meanwhile, so the user never
// sees an empty panel.
TEST_F(LoginFixture, ExpiryKeepsTheOldCodeAtZeroForOneAndAHalfSecondsThenShowsANewOne) {
    auto vm = Make();
    auto run = Start(vm->StartAsync({}));
    Settle();
    Service->Creates[0]->Resolve(Context("OLDCODE1", T0 + TimeSpan::FromSeconds(2)));
    Settle();
    // A QImage copy shares its pixels and keeps the cache key, so equal keys later show that the
    // image was kept and not drawn again.
    const QImage oldQr = vm->QrCodeImage();
    // One second past the two-second lifetime: 2 - 3 would be -1, and the countdown has to stop at
    // 0.
    Clock->Advance(TimeSpan::FromSeconds(3));
    Settle();
    EXPECT_EQ(vm->RemainingSeconds(), 0); // never negative after the expiry
    Service->Waits[0]->Fail(DeviceLoginExpiredException("Pairing code expired."));
    Settle();

    EXPECT_EQ(vm->Phase(), DeviceLoginPhase::Expired);
    EXPECT_EQ(vm->VisualPhase(), LoginVisualPhase::Idle);
    EXPECT_TRUE(vm->IsRefreshing());
    EXPECT_EQ(vm->PairingCode(), "OLDCODE1");
    EXPECT_EQ(vm->QrCodeImage().cacheKey(), oldQr.cacheKey());
    EXPECT_EQ(vm->RemainingTimeText(), "00:00");
    // The exception's text stands inside the parentheses, which is why the phrase appears twice.
    EXPECT_EQ(Logger->Containing("Pairing code expired (Pairing code expired.); auto-refreshing.").size(), 1u);

    // Just under the pause, no second request may have been sent. The last millisecond completes
    // 1500 ms and triggers it.
    Clock->Advance(TimeSpan::FromMilliseconds(1499));
    Settle();
    EXPECT_EQ(Service->Creates.size(), 1u);
    EXPECT_TRUE(vm->IsRefreshing());
    Clock->Advance(TimeSpan::FromMilliseconds(1));
    Settle();
    ASSERT_EQ(Service->Creates.size(), 2u);
    EXPECT_FALSE(vm->IsRefreshing());
    // Between the request and its answer the phase is back at the start, as for a first code.
    EXPECT_EQ(vm->Phase(), DeviceLoginPhase::Initializing);

    // The clock now stands at T0 + 4.5 s. Counting the new expiry from here gives exactly 90
    // seconds, shown as 01:30.
    const Instant now = Clock->GetUtcNow();
    Service->Creates[1]->Resolve(Context("NEWCODE2", now + TimeSpan::FromSeconds(90)));
    Settle();
    EXPECT_EQ(vm->PairingCode(), "NEWCODE2");
    EXPECT_NE(vm->QrCodeImage().cacheKey(), oldQr.cacheKey());
    EXPECT_EQ(vm->RemainingTimeText(), "01:30");
    Clock->Advance(TimeSpan::FromSeconds(1));
    Settle();
    EXPECT_EQ(vm->RemainingTimeText(), "01:29");
    // The run that began with the old code is still the one waiting, so the test has to end it by
    // disposal.
    EXPECT_FALSE(run.Result->Done);
    (void)vm->DisposeAsync();
    // The wait is a fake that ends when told to, so the stop is passed on by hand before the
    // result is checked.
    Service->Waits[1]->CancelIfStopped();
    Settle();
    EXPECT_TRUE(run.Result->FailedWith<Norv::Base::OperationCanceledException>());
}

// Both ways of stopping must look the same to the caller: the task fails with a cancellation,
// while the phases, the message and the log stay untouched.
TEST_F(LoginFixture, CallerCancelOrDisposalEndsWithACancellationAndLeavesTheState) {
    for (const bool dispose : {false, true}) {
        SCOPED_TRACE(dispose ? "dispose" : "caller cancel");
        // A fresh service per round keeps index 0 pointing at this round's request. Make must come
        // after it to pick it up.
        Service = std::make_shared<ScriptedDeviceLogin>();
        Logger->Clear();
        auto vm = Make();
        std::stop_source caller;
        auto run = Start(vm->StartAsync(caller.get_token()));
        Settle();
        Service->Creates[0]->Resolve(Context("AB12CD34", T0 + TimeSpan::FromSeconds(600)));
        Settle();
        // Set after the code is on screen, so a cancellation that cleared or replaced the message
        // would be noticed.
        vm->SetDetailsMessage("shown before");
        const auto phase = vm->Phase();
        const auto visual = vm->VisualPhase();
        if (dispose) {
            (void)vm->DisposeAsync();
        } else {
            caller.request_stop();
        }
        Service->Waits[0]->CancelIfStopped();
        Settle();
        ASSERT_TRUE(run.Result->Done);
        EXPECT_TRUE(run.Result->FailedWith<Norv::Base::OperationCanceledException>());
        EXPECT_EQ(vm->Phase(), phase);
        EXPECT_EQ(vm->VisualPhase(), visual);
        EXPECT_EQ(vm->DetailsMessage(), "shown before");
        EXPECT_EQ(Logger->Count(), 0u);
    }
}

// The kind of exception decides here, not the stop request: a wait that fails with an expiry after
// the caller has cancelled is reported as a failure. It does not turn into a cancellation, and it
// does not start the automatic refresh.
TEST_F(LoginFixture, ExpiryAfterTheCallerCancelledIsAFailure) {
    auto vm = Make();
    std::stop_source caller;
    auto run = Start(vm->StartAsync(caller.get_token()));
    Settle();
    Service->Creates[0]->Resolve(Context("AB12CD34", T0 + TimeSpan::FromSeconds(1)));
    Settle();
    // The stop has to come before the failure; the other way round the expiry would take the
    // refresh path.
    caller.request_stop();
    Service->Waits[0]->Fail(DeviceLoginExpiredException("Pairing code expired."));
    Settle();
    ASSERT_TRUE(run.Result->Done);
    EXPECT_TRUE(run.Result->FailedWith<DeviceLoginExpiredException>());
    EXPECT_EQ(vm->Phase(), DeviceLoginPhase::Failed);
    EXPECT_EQ(vm->DetailsMessage(), "Pairing code expired.");
    EXPECT_TRUE(Logger->HasMessage(LogLevel::Error, "Device-login flow failed."));
}

// Both endings reach the caller as an error and show the exception's own text. They differ in the
// final phase and in the log: a cancellation by the user is a normal choice and writes no error, a
// backend failure does.
TEST_F(LoginFixture, UserCancelAndServiceFailureShowTheirMessagesAndPropagate) {
    struct Case {
        const char* Name;
        // Ends the pending wait in the way the case describes; the same steps then run for both
        // cases.
        std::function<void(Pending<TokenSet>&)> Fail;
        DeviceLoginPhase Phase;
        QString Message;
        bool Logged;
    };
    const std::vector<Case> cases = {
        {"cancelled in browser",
         [](Pending<TokenSet>& p) { p.Fail(DeviceLoginCancelledException("Pairing was cancelled by the user.")); },
         DeviceLoginPhase::Cancelled, "Pairing was cancelled by the user.", false},
        {"backend error",
         [](Pending<TokenSet>& p) {
             p.Fail(Norv::Vorerev::Auth::Http::AuthApiException(std::nullopt, 502, "Unknown device-login status 'X'."));
         },
         DeviceLoginPhase::Failed, "Unknown device-login status 'X'.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Service = std::make_shared<ScriptedDeviceLogin>();
        Logger->Clear();
        auto vm = Make();
        // Puts a translated notice on the screen first, so the case also shows that the failure
        // text replaces it and that its key no longer follows the language.
        vm->SetDetailsMessageKey("LoginCachedSessionResetNotice");
        auto run = Start(vm->StartAsync({}));
        Settle();
        Service->Creates[0]->Resolve(Context("AB12CD34", T0 + TimeSpan::FromSeconds(600)));
        Settle();
        c.Fail(*Service->Waits[0]);
        Settle();
        ASSERT_TRUE(run.Result->Done);
        EXPECT_TRUE(run.Result->Error);
        EXPECT_EQ(vm->Phase(), c.Phase);
        EXPECT_EQ(vm->VisualPhase(), LoginVisualPhase::Idle);
        EXPECT_EQ(vm->DetailsMessage(), c.Message);
        EXPECT_EQ(Logger->HasMessage(LogLevel::Error, "Device-login flow failed."), c.Logged);
        // A failure text is not re-translated on a language switch.
        Settings->SwitchTo(FakeScreenSettings::SimplifiedChinese, {{"LoginCachedSessionResetNotice", "请重新登录"}});
        Settle();
        EXPECT_EQ(vm->DetailsMessage(), c.Message);
        // Settings are shared by both rounds, so the language goes back before the next one
        // starts.
        Settings->SwitchTo(FakeScreenSettings::English, {});
    }
}

// A message set by key is looked up again after a language switch, unlike one set as plain text.
// The switch must also announce the localized properties, or bound views would keep the old words.
TEST_F(LoginFixture, NoticeKeyFollowsTheLanguageAndTheSwitchReannouncesTheTexts) {
    Settings->Texts = {{"LoginCachedSessionResetNotice", "Your saved session could not connect. Please sign in again."}};
    auto vm = Make();
    vm->SetDetailsMessageKey("LoginCachedSessionResetNotice");
    EXPECT_EQ(vm->DetailsMessage(), "Your saved session could not connect. Please sign in again.");
    EXPECT_TRUE(vm->HasDetailsMessage());
    // Attached after the notice is set, so it records the switch and not the setup.
    NotifyRecorder recorder(vm.get());
    Settings->SwitchTo(FakeScreenSettings::SimplifiedChinese, {{"LoginCachedSessionResetNotice", "请重新登录"}});
    // The switch is only posted so far; the texts are announced when the UI queue runs.
    EXPECT_TRUE(recorder.Names().isEmpty());
    Settle();
    EXPECT_EQ(vm->DetailsMessage(), "请重新登录");
    EXPECT_EQ(vm->LocalizedLanguageName(), "简体中文");
    const QStringList& names = recorder.Names();
    ASSERT_FALSE(names.isEmpty());
    EXPECT_EQ(names.first(), "LocalizedEyebrow");
    EXPECT_EQ(names.last(), "LocalizedUpdMandatory");
    EXPECT_LT(names.indexOf("DetailsMessage"), names.indexOf("CurrentTitle"));
    // Announced once per switch, since a repeated signal would make bindings evaluate again for
    // nothing.
    EXPECT_EQ(names.count("LocalizedCopyrightLine"), 1);
}

TEST_F(LoginFixture, DisplayTextsAndPreviewState) {
    // The dash is placed after four characters of an eight-character code. Lengths 6, 0 and 9 come
    // back unchanged.
    const std::vector<std::pair<QString, QString>> codes = {
        {"ABCDEFGH", "ABCD-EFGH"}, {"QOLMAZ", "QOLMAZ"}, {"", ""}, {"ABCDEFGHI", "ABCDEFGHI"}};
    for (const auto& [code, shown] : codes) {
        EXPECT_EQ(DeviceLoginViewModel::FormatPairingCode(code), shown);
    }
    // Minutes are not folded into hours, so 6000 seconds read 100:00. Negative input counts as
    // zero, and 61 seconds show the padding of both parts.
    const std::vector<std::pair<int, QString>> times = {{600, "10:00"}, {59, "00:59"}, {6000, "100:00"},
                                                        {0, "00:00"},   {-5, "00:00"}, {61, "01:01"}};
    for (const auto& [seconds, shown] : times) {
        EXPECT_EQ(DeviceLoginViewModel::FormatRemaining(seconds), shown) << seconds;
    }

    auto vm = Make();
    vm->ApplyPreviewState("QOLMAZ", "https://auth.example.test/device/auth?code=QOLMAZ", -5);
    EXPECT_EQ(vm->RemainingTimeText(), "00:00");
    EXPECT_EQ(vm->Phase(), DeviceLoginPhase::WaitingForApproval);
    EXPECT_FALSE(vm->QrCodeImage().isNull());
    EXPECT_EQ(Clock->ActiveTimersCount(), 0u); // a preview starts no countdown
}

// State names are compared exactly, including case and spaces. An unknown name gives Idle or None
// and does not throw, so "Signing" and "success " both end as Idle.
TEST_F(LoginFixture, VisualPhaseAndUpdateCheckNamesMatchExactly) {
    auto vm = Make();
    const std::vector<std::pair<QString, LoginVisualPhase>> visuals = {
        {"signing", LoginVisualPhase::Signing}, {"verifying", LoginVisualPhase::Verifying},
        {"success", LoginVisualPhase::Success}, {"Signing", LoginVisualPhase::Idle},
        {"", LoginVisualPhase::Idle},           {"success ", LoginVisualPhase::Idle}};
    for (const auto& [name, phase] : visuals) {
        vm->SetVisualPhase(name);
        EXPECT_EQ(vm->VisualPhase(), phase) << name.toStdString();
    }
    // The capital letter makes this an unknown name, so no prompt and no version appear.
    vm->SetUpdateCheck("Required");
    EXPECT_EQ(vm->UpdateCheck(), UpdateCheckState::None);
    EXPECT_EQ(vm->LatestVersionDisplay(), "");
    vm->SetUpdateCheck("required");
    EXPECT_TRUE(vm->IsUpdateRequired());
    EXPECT_TRUE(vm->IsUpdateModalVisible());
    EXPECT_EQ(vm->LatestVersionDisplay(), "v3.7.0");

    vm->RemindUpdateLaterCommand()->Execute();
    EXPECT_EQ(vm->UpdateCheck(), UpdateCheckState::Required); // a required update cannot be put off
    vm->SetUpdateCheck("recommended");
    vm->RemindUpdateLaterCommand()->Execute();
    EXPECT_EQ(vm->UpdateCheck(), UpdateCheckState::None);
    // Two attempts to postpone were made, but only the one on the recommended update reached the
    // notifier.
    EXPECT_EQ(Notifier->Dismissed, 1);
}

TEST_F(LoginFixture, UpdatePromptStartsFromTheNotifierSnapshot) {
    // Filled before Make, because the new view model takes its first prompt from this snapshot
    // without any later event.
    Notifier->Snapshot.State = Norv::Vorerev::App::Services::Updates::UpdateCheckState::Required;
    Notifier->Snapshot.LatestVersion = "2.0.0";
    Notifier->Snapshot.DownloadUrl = "https://downloads.example.test/vorerev";
    auto vm = Make();
    EXPECT_EQ(vm->UpdateCheck(), UpdateCheckState::Required);
    // The snapshot holds the bare number; the display adds the "v".
    EXPECT_EQ(vm->LatestVersionDisplay(), "v2.0.0");
    EXPECT_EQ(vm->UpdateDownloadUrl(), QString("https://downloads.example.test/vorerev"));
}

// The prompt shows what the feed said of the update (its notes and its size), never a fixed
// size; without them it shows no size.
TEST_F(LoginFixture, ThePromptShowsTheFeedsSizeAndNotes) {
    Notifier->Snapshot.State = Norv::Vorerev::App::Services::Updates::UpdateCheckState::Recommended;
    Notifier->Snapshot.LatestVersion = "0.1.1";
    {
        auto vm = Make();
        EXPECT_TRUE(vm->UpdateSizeText().isEmpty());
        EXPECT_TRUE(vm->UpdateReleaseNotes().isEmpty());
    }
    Notifier->Snapshot.ReleaseNotes = "- 0.1.1 (6606028 bytes)";
    Notifier->Snapshot.PackageSize = 6606028;
    Settings->Texts.insert(QStringLiteral("LoginUpdBundleSizeFmt"), QStringLiteral("Download size: {0}"));
    auto vm = Make();
    EXPECT_EQ(vm->UpdateReleaseNotes(), QStringLiteral("- 0.1.1 (6606028 bytes)"));
    // 6606028 / 1048576 is just under 6.3, so the unit is 1024 * 1024 bytes and the result is
    // rounded to one decimal.
    EXPECT_EQ(vm->UpdateSizeText(), QStringLiteral("Download size: 6.3 MB"));
    EXPECT_EQ(vm->UpdateSizeText().indexOf(QStringLiteral("184.6")), -1);
    // The middle pair sits on the rounding edge: 52428 bytes are 0.04999 MB and round down to 0.0,
    // while 52429 are 0.05000 MB and round up to 0.1.
    const std::pair<std::uint64_t, const char*> sizes[] = {
        {0, "0.0 MB"}, {52428, "0.0 MB"}, {52429, "0.1 MB"}, {1048576, "1.0 MB"}, {193591296, "184.6 MB"}};
    for (const auto& [bytes, text] : sizes) {
        EXPECT_EQ(Norv::Vorerev::App::ViewModels::Login::DeviceLoginViewModel::FormatDownloadSize(bytes), QString::fromLatin1(text))
            << bytes;
    }
}

TEST_F(LoginFixture, OpenAndCopyTheApproveAddress) {
    auto vm = Make();
    // An address without a scheme is dropped before it reaches the launcher, and the phase stays
    // Idle.
    vm->SetApproveUrl("device/auth?code=AB12");
    QCoro::waitFor(vm->OpenApproveUrlAsync());
    Settle();
    EXPECT_TRUE(Launcher->Opened.empty());
    EXPECT_EQ(vm->VisualPhase(), LoginVisualPhase::Idle);

    vm->SetApproveUrl("https://auth.example.test/device?code=AB12");
    // The task finishing does not mean the screen has changed: the phase change waits in the UI
    // queue until Settle runs it.
    QCoro::waitFor(vm->OpenApproveUrlAsync());
    EXPECT_EQ(vm->VisualPhase(), LoginVisualPhase::Idle); // posted, not yet run
    Settle();
    EXPECT_EQ(Launcher->Opened, std::vector<QString>{"https://auth.example.test/device?code=AB12"});
    EXPECT_EQ(vm->VisualPhase(), LoginVisualPhase::Signing);

    // A refused address is logged and changes nothing on the screen.
    vm->SetVisualPhase("idle");
    Launcher->OnOpen = [](const QString&) { throw Norv::Base::ArgumentException("not allowed", "address"); };
    QCoro::waitFor(vm->OpenApproveUrlAsync());
    Settle();
    EXPECT_EQ(vm->VisualPhase(), LoginVisualPhase::Idle);
    EXPECT_FALSE(vm->HasDetailsMessage());
    // The count covers the whole test so far, so 1 also shows that the relative address above
    // wrote no warning.
    EXPECT_EQ(Logger->ByLevel(LogLevel::Warning).size(), 1u);

    // Without a browser the screen gives the address to open by hand; the log does not.
    Settings->Texts.insert("LoginBrowserOpenFailed", "Open this address yourself: {0}");
    Launcher->OnOpen = [](const QString&) { throw Norv::Base::InvalidOperationException("no browser"); };
    QCoro::waitFor(vm->OpenApproveUrlAsync());
    Settle();
    EXPECT_EQ(vm->VisualPhase(), LoginVisualPhase::Idle);
    EXPECT_EQ(vm->DetailsMessage(), "Open this address yourself: https://auth.example.test/device?code=AB12");
    ASSERT_EQ(Logger->ByLevel(LogLevel::Warning).size(), 2u);
    // AB12 is the pairing code inside the address. Whoever has it could open the approval page, so
    // it may appear on the screen but not in a log message.
    for (const auto& entry : Logger->Entries()) {
        EXPECT_EQ(entry.Message.find("AB12"), std::string::npos) << entry.Message;
    }
    Logger->Clear();

    QCoro::waitFor(vm->CopyApproveUrlAsync());
    EXPECT_EQ(Clipboard->Copied, std::vector<QString>{"https://auth.example.test/device?code=AB12"});
    // A clipboard failure stays inside the call: waitFor returns normally and one warning is
    // logged.
    Clipboard->Throw = true;
    QCoro::waitFor(vm->CopyApproveUrlAsync());
    EXPECT_EQ(Logger->ByLevel(LogLevel::Warning).size(), 1u);
    vm->SetApproveUrl("  ");
    // The clipboard works again, so the unchanged count of 1 comes from the blank address and not
    // from a failure.
    Clipboard->Throw = false;
    QCoro::waitFor(vm->CopyApproveUrlAsync());
    EXPECT_EQ(Clipboard->Copied.size(), 1u);
}

// Runs the event loop until the condition holds (the updater answers on its own thread).
bool PumpUntil(const std::function<bool()>& condition) {
    // The bound keeps a condition that never holds from hanging the test. With at least 1 ms of
    // sleep per round, it gives up after two seconds or more.
    for (int i = 0; i < 2000 && !condition(); ++i) {
        // Lets queued Qt events run for up to 5 ms, so that answers from the updater's thread can
        // be delivered here.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Evaluated once more, so a condition that came true in the last round still counts.
    return condition();
}

// Four runs: no updater, an updater with nothing to offer, one with an update, and a screen closed
// during the check. The download page is a fallback for the second alone; after an installation or
// a cancellation it must stay closed.
TEST_F(LoginFixture, InstallUsesTheUpdaterFallsBackToTheDownloadPageAndNeverAfterACancel) {
    // No updater, no address: nothing visible, the flag only while it runs.
    {
        auto vm = Make();
        QCoro::waitFor(vm->InstallUpdateAsync());
        EXPECT_FALSE(vm->IsUpdateInstallInProgress());
        EXPECT_TRUE(Launcher->Opened.empty());
    }
    Notifier->Snapshot.DownloadUrl = "https://downloads.example.test/vorerev";
    // Replaced before Make in the later runs as well, so their counters and flags start fresh.
    Updates = std::make_shared<ScriptedUpdateService>();
    {
        // An updater that offers nothing: the download page opens.
        auto vm = Make();
        auto run = Start(vm->InstallUpdateAsync());
        EXPECT_TRUE(vm->IsUpdateInstallInProgress());
        auto second = Start(vm->InstallUpdateAsync()); // refused while one runs
        EXPECT_TRUE(second.Result->Done);
        // The check runs on another thread, so the test waits until it has begun before giving the
        // answer.
        ASSERT_TRUE(PumpUntil([&] { return Updates->Checking.load(); }));
        Updates->Reply(std::nullopt);
        ASSERT_TRUE(PumpUntil([&] { return run.Result->Done; }));
        EXPECT_EQ(Launcher->Opened, std::vector<QString>{"https://downloads.example.test/vorerev"});
        EXPECT_FALSE(vm->IsUpdateInstallInProgress());
    }
    Launcher->Opened.clear();
    Updates = std::make_shared<ScriptedUpdateService>();
    {
        auto vm = Make();
        auto run = Start(vm->InstallUpdateAsync());
        Updates->Reply(Norv::Vorerev::App::Services::Updates::AppUpdateInfo{"2.0.0", ""});
        ASSERT_TRUE(PumpUntil([&] { return run.Result->Done; }));
        // One download and one apply show that the offered update went through the updater, which
        // is why no page may open.
        EXPECT_EQ(Updates->Downloads.load(), 1);
        EXPECT_EQ(Updates->Applies.load(), 1);
        EXPECT_TRUE(Launcher->Opened.empty());
    }
    Updates = std::make_shared<ScriptedUpdateService>();
    {
        auto vm = Make();
        auto run = Start(vm->InstallUpdateAsync());
        ASSERT_TRUE(PumpUntil([&] { return Updates->Checking.load(); }));
        // No reply is given in this run, so only the disposal can end it. The task is kept in a
        // variable and not awaited, since the loop below has to keep pumping.
        auto disposal = vm->DisposeAsync(); // the screen closes while the updater checks
        ASSERT_TRUE(PumpUntil([&] { return run.Result->Done; }));
        // Unlike StartAsync, a cancelled installation ends quietly: no exception, no page and no
        // warning.
        EXPECT_FALSE(run.Result->Error);
        EXPECT_TRUE(Launcher->Opened.empty());
        EXPECT_TRUE(Logger->ByLevel(LogLevel::Warning).empty());
    }
}

// The package manager's copy: the prompt says so and the install command opens nothing.
TEST_F(LoginFixture, APackageManagersCopyNamesThePackageManagerInsteadOfInstalling) {
    // An address is available on purpose: without one, an unopened page would prove nothing.
    Notifier->Snapshot.DownloadUrl = "https://downloads.example.test/vorerev";
    Updates = std::make_shared<ScriptedUpdateService>();
    Updates->PackageManaged = true;
    auto vm = Make();
    EXPECT_TRUE(vm->IsPackageManagedCopy());
    EXPECT_FALSE(vm->LocalizedUpdPackageManaged().isEmpty());
    QCoro::waitFor(vm->InstallUpdateAsync());
    // The updater is not even asked, so the command stops before the check and not merely before
    // the download.
    EXPECT_FALSE(Updates->Checking.load());
    EXPECT_TRUE(Launcher->Opened.empty());
    EXPECT_FALSE(vm->IsUpdateInstallInProgress());
}

TEST_F(LoginFixture, DisposalUnsubscribesAndStopsTheCountdown) {
    auto vm = Make();
    // Applying a context directly starts the countdown without a login run, which leaves exactly
    // one timer to watch.
    vm->ApplyContext(Context("AB12CD34", T0 + TimeSpan::FromSeconds(600)));
    Settle();
    EXPECT_EQ(Clock->ActiveTimersCount(), 1u);
    EXPECT_EQ(Settings->Subscribers(), 1u);
    (void)vm->DisposeAsync();
    // The timer and the subscription are gone as soon as DisposeAsync returns, with no Settle in
    // between, so neither can call into a closed screen.
    EXPECT_EQ(Clock->ActiveTimersCount(), 0u);
    EXPECT_EQ(Settings->Subscribers(), 0u);
    EXPECT_TRUE(vm->QrCodeImage().isNull());
}

// Decodes a QR symbol from the image with ZBar; the image has no quiet zone, so one is added.
std::string DecodeQr(const QImage& image) {
    // Four modules of 12 pixels make 48 pixels on each side. A QR reader needs this white border
    // to find the symbol.
    const int margin = 4 * 12;
    QImage padded(image.width() + 2 * margin, image.height() + 2 * margin, QImage::Format_Grayscale8);
    padded.fill(255);
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    // Copied row by row, because QImage may pad its scan lines and the two images differ in width.
    for (int y = 0; y < gray.height(); ++y) {
        std::memcpy(padded.scanLine(y + margin) + margin, gray.constScanLine(y), static_cast<std::size_t>(gray.width()));
    }
    std::vector<unsigned char> bytes;
    // ZBar expects the rows without gaps, so only width bytes of each line are taken and QImage's
    // padding is left out.
    for (int y = 0; y < padded.height(); ++y) {
        bytes.insert(bytes.end(), padded.constScanLine(y), padded.constScanLine(y) + padded.width());
    }
    zbar::ImageScanner scanner;
    // Turns all symbologies off and then QR alone on, so nothing else can be read into the
    // pattern.
    scanner.set_config(zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    scanner.set_config(zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    // Y800 is one grey byte per pixel. The frame refers to the buffer and does not copy it, so
    // bytes must outlive it.
    zbar::Image frame(static_cast<unsigned>(padded.width()), static_cast<unsigned>(padded.height()), "Y800",
                      bytes.data(), bytes.size());
    // Zero means no symbol and a negative value an error. Both give an empty string, which fails
    // the caller's comparison.
    if (scanner.scan(frame) <= 0) {
        return {};
    }
    return frame.symbol_begin()->get_data();
}

// Checks the image by geometry and by reading it back. The scan proves the content; the pixel
// checks prove the module size and the missing border, which DecodeQr would hide because it adds
// its own.
TEST(DeviceLoginQrTest, EncodesTheAddressBlackOnWhiteTwelvePixelsAModuleWithoutQuietZone) {
    const QString address = "https://auth.example.test/device?code=AB12CD34&install=9f8e";
    const QImage qr = DeviceLoginViewModel::TryGenerateQr(address);
    ASSERT_FALSE(qr.isNull());
    EXPECT_EQ(qr.width(), qr.height());
    EXPECT_EQ(qr.width() % 12, 0);
    const int modules = qr.width() / 12;
    EXPECT_EQ((modules - 21) % 4, 0); // a whole QR version: 21 + 4 per version
    // The finder pattern's corner module touches the image's corner: no quiet zone.
    EXPECT_EQ(qr.pixel(0, 0), qRgba(0, 0, 0, 255));
    // The last pixel of the first module: black from 0 to 11 fits a module 12 pixels wide.
    EXPECT_EQ(qr.pixel(11, 11), qRgba(0, 0, 0, 255));
    // Pixel 13 on both axes lies in module 1, one step inside the black outer ring.
    EXPECT_EQ(qr.pixel(12 * 1 + 1, 12 * 1 + 1), qRgba(255, 255, 255, 255)); // the finder's white ring
    EXPECT_EQ(DecodeQr(qr), address.toStdString());

    // Empty and blank text give a null image and no exception, so a caller can test the result
    // with isNull.
    EXPECT_TRUE(DeviceLoginViewModel::TryGenerateQr("").isNull());
    EXPECT_TRUE(DeviceLoginViewModel::TryGenerateQr("   ").isNull());
}

} // namespace
