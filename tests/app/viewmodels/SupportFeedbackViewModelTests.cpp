// The support dialog's model with fakes around it: the bundle service writes a small file, the
// channels succeed, fail, block or are off, and the clock is moved by hand.
#include "Norv/Vorerev/App/ViewModels/Dialogs/EmailAddress.h"
#include "Norv/Vorerev/App/ViewModels/Dialogs/SupportFeedbackViewModel.h"

#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Vorerev/App/Services/Diagnostics/DiagnosticTempFolder.h"
#include "Norv/Testing/EventLoopWaits.h"
#include "Norv/Testing/CapturingLogger.h"
#include "Norv/Testing/NotifyRecorder.h"
#include "Norv/Testing/SupportFeedbackFakes.h"
#include "Norv/Testing/TempDir.h"
#include "ViewModelTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using Norv::Base::LogLevel;
using Norv::Base::ManualTimeProvider;
using Norv::Base::TimeSpan;
using Norv::Testing::FakeBundleService;
using Norv::Testing::FakeClipboard;
using Norv::Testing::FakeFolderOpener;
using Norv::Testing::FakeSavePicker;
using Norv::Testing::FakeUploadChannel;
using Norv::Testing::ViewModels::Start;
using Norv::Vorerev::App::AppLanguage;
using Norv::Vorerev::App::AppSettingsViewModel;
using Norv::Vorerev::App::QtUiPost;
using Norv::Vorerev::App::Services::Diagnostics::DiagnosticTempFolder;
using Norv::Vorerev::App::ViewModels::Dialogs::EmailAddress;
using Norv::Vorerev::App::ViewModels::Dialogs::SupportFeedbackStage;
using Norv::Vorerev::App::ViewModels::Dialogs::SupportFeedbackViewModel;
namespace Diag = Norv::Vorerev::App::Services::Diagnostics;

// The ids under which the tests look up log entries through Single and ByEventId. They have to
// equal the ids the view model logs with, so a change on either side has to be made on both.
constexpr int LogSendFailed = 1577882910;
constexpr int LogSaveFailed = 1588815001;
constexpr int LogClipboardFailed = 1125800444;
constexpr int LogOpenFolderFailed = 420855332;

using Norv::Testing::PumpUntil;

using Norv::Testing::ScopedEnv;

bool Exists(const std::string& path) {
    return fs::exists(path);
}

// Case table of the one-address parser behind EmailValid.
TEST(EmailAddressTests, AcceptsOneMailboxBareOrWithADisplayNameAndNothingElse) {
    // Text holds UTF-8 bytes, since one row uses non-ASCII characters on both sides of the at
    // sign.
    struct Case {
        const char* Text;
        bool Valid;
    };
    const Case cases[] = {
        {"a@b.example", true},
        {"first.last+tag@mail.example.org", true},
        {"  padded@example.com  ", true},
        {"a@b", true},
        {"Ann Lee <ann@example.com>", true},
        {"\"Lee, Ann\" <ann@example.com>", true},
        {"<ann@example.com>", true},
        {"\"quoted local\"@example.com", true},
        {"user@[192.0.2.1]", true},
        {"用户@例子.中国", true},
        {"", false},
        {"   ", false},
        {"plain", false},
        {"@example.com", false},
        {"user@", false},
        {"a@b@c.example", false},
        {"a b@c.example", false},
        {".a@b.example", false},
        {"a.@b.example", false},
        {"a..b@c.example", false},
        {"a@b..example", false},
        {"a@.example", false},
        {"a@b.example.", false},
        {"Ann <ann@example.com", false},
        {"Ann ann@example.com>", false},
        {"a@b.example, c@d.example", false},
        {"a@b.example; c@d.example", false},
        {"Lee, Ann <ann@example.com>", false},
        {"Ann <ann@example.com> later", false},
        {"<>", false},
        {"\"unclosed <ann@example.com>", false},
        {"Ann <a@b.example> <c@d.example>", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EmailAddress::IsValid(QString::fromUtf8(c.Text)), c.Valid) << c.Text;
    }
}

class SupportFeedbackViewModelTest : public ::testing::Test {
protected:
    // The labels and messages compared below are English, so the language is set here instead of
    // being left to the machine's locale.
    void SetUp() override { settings->SetLanguage(AppLanguage::English); }

    // Runs while the fixture's members still exist, so a model left over by a test, or by a failed
    // ASSERT, can finish its work against live fakes. Tests that dispose the model themselves then
    // reset the pointer or replace it through Make, which keeps this from disposing the same model
    // twice.
    void TearDown() override {
        if (model) {
            Dispose();
        }
    }

    // Hands the model the fakes the fixture points to at this moment. A test that replaces bundles
    // or channel has to do so before calling Make, while settings on an existing fake, such as
    // Behaviour, can still be changed afterwards because the object is shared.
    std::shared_ptr<SupportFeedbackViewModel> Make(bool sendAvailable = true) {
        model = std::make_shared<SupportFeedbackViewModel>(
            bundles, std::vector<std::shared_ptr<Diag::IDiagnosticUploadChannel>>{channel}, sendAvailable, settings,
            clipboard, clock, log, picker, opener, std::make_shared<QtUiPost>());
        return model;
    }

    // Starts the command and pumps the Qt event loop until its task is done. The ASSERT returns
    // from this helper and not from the test, so the test body goes on after a timeout. Work that
    // is meant to block on a gate can't go through here, which is why those tests call Start
    // themselves.
    void Run(Norv::Vorerev::App::AsyncRelayCommand* command) {
        auto run = Start(command->ExecuteAsync());
        ASSERT_TRUE(PumpUntil([&] { return run.Result->Done; })) << "the command did not end";
    }

    // Waits for the asynchronous disposal but leaves the pointer set, so a test can still read the
    // stage of the disposed model before it calls reset.
    void Dispose() {
        auto run = Start(model->DisposeAsync());
        ASSERT_TRUE(PumpUntil([&] { return run.Result->Done; })) << "the disposal did not end";
    }

    // Advances the clock in a single jump, however many seconds are given, and then processes the
    // pending Qt events so that updates posted to the UI loop have arrived before the next
    // assertion.
    void Tick(int seconds = 1) {
        clock->Advance(TimeSpan::FromSeconds(seconds));
        QCoreApplication::processEvents();
    }

    std::string Folder() const { return DiagnosticTempFolder::Path(); }

    // Declared before cacheHome, whose initializer uses it. Members are destroyed in reverse
    // order, so the environment override also ends before the directory object does.
    Norv::Testing::TempDir home{"norv-support-model"};
    // Points the cache root into the temporary directory, so that the tests don't work in the real
    // cache of whoever runs them.
    ScopedEnv cacheHome{"XDG_CACHE_HOME", (home / "cache").string()};
    std::shared_ptr<AppSettingsViewModel> settings = std::make_shared<AppSettingsViewModel>();
    // The start time shows up in report names: 2026-03-01 09:30:15 UTC becomes 20260301-0930, with
    // the seconds dropped. Changing it means changing the expected names too.
    std::shared_ptr<ManualTimeProvider> clock =
        std::make_shared<ManualTimeProvider>(Norv::Base::Instant::FromUtc(2026, 3, 1, 9, 30, 15));
    std::shared_ptr<Norv::Testing::CapturingLogger> log =
        std::make_shared<Norv::Testing::CapturingLogger>(SupportFeedbackViewModel::LoggerCategory);
    std::shared_ptr<FakeBundleService> bundles = std::make_shared<FakeBundleService>();
    std::shared_ptr<FakeUploadChannel> channel = std::make_shared<FakeUploadChannel>();
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::shared_ptr<FakeSavePicker> picker = std::make_shared<FakeSavePicker>();
    std::shared_ptr<FakeFolderOpener> opener = std::make_shared<FakeFolderOpener>();
    // Null until Make is called, or until a test builds its own model; TearDown relies on this.
    std::shared_ptr<SupportFeedbackViewModel> model;
};

TEST_F(SupportFeedbackViewModelTest, AFreshModelComposesAndSendsOnlyWithCrashReporting) {
    // A fresh model has an acceptable address and no cooldown, so the constructor's flag alone
    // decides whether it can send. Saving doesn't depend on that flag.
    for (const bool available : {true, false}) {
        Make(available);
        EXPECT_EQ(model->Stage(), SupportFeedbackStage::Compose);
        EXPECT_TRUE(model->IsComposeStage());
        EXPECT_FALSE(model->IsResultStage());
        EXPECT_TRUE(model->EmailValid());
        EXPECT_EQ(model->CanSend(), available);
        EXPECT_EQ(model->SendCommand()->CanExecute(), available);
        EXPECT_EQ(model->IsSendAvailable(), available);
        EXPECT_TRUE(model->CanSaveLocal());
        EXPECT_EQ(model->SendButtonLabel(), QStringLiteral("Send"));
        EXPECT_FALSE(model->RetryCommand()->CanExecute());
        EXPECT_FALSE(model->CopyPathCommand()->CanExecute());
        Dispose();
    }
    model.reset();

    // Saving still works without crash reporting.
    Make(false);
    const std::string chosen = (home / "mine.zip").string();
    // Choice is the path the fake picker answers with. While it is unset the picker counts as
    // cancelled, so a test that wants a file written has to set it first.
    picker->Choice = QString::fromStdString(chosen);
    Run(model->SaveLocalCommand());
    EXPECT_EQ(model->Stage(), SupportFeedbackStage::Saved);
    EXPECT_EQ(channel->Uploads(), 0u);
}

TEST_F(SupportFeedbackViewModelTest, TheEmailGatesSendAndSaveAndReachesTheBundleTrimmedOrAsNone) {
    Make();
    // Attached after construction, so the list holds just the changes made from here on.
    Norv::Testing::NotifyRecorder names(model.get());
    model->SetContactEmail(QStringLiteral("not an address"));
    // The comparison includes the order: the properties derived from the address are announced
    // first and ContactEmail itself last. The stage change follows the same pattern, with its
    // flags ahead of Stage.
    EXPECT_EQ(names.Names(), (QStringList{"CanSend", "CanSaveLocal", "EmailValid", "ContactEmail"}));
    EXPECT_FALSE(model->EmailValid());
    EXPECT_FALSE(model->CanSend());
    EXPECT_FALSE(model->CanSaveLocal());
    EXPECT_FALSE(model->SaveLocalCommand()->CanExecute());

    // Blank counts as no address at all.
    model->SetContactEmail(QStringLiteral("   "));
    EXPECT_TRUE(model->EmailValid());
    model->SetUserMessage(QStringLiteral("  it froze  "));
    Run(model->SendCommand());
    ASSERT_EQ(bundles->Calls().size(), 1u);
    const auto options = bundles->Calls()[0];
    // A blank address has to arrive as no value, not as an empty string, so the bundle and the
    // channel can tell "none given" from a real one.
    EXPECT_EQ(options.ContactEmail, std::nullopt);
    EXPECT_EQ(options.UserMessage, std::optional<std::string>("it froze"));
    // 18'874'368 bytes is 18 * 1024 * 1024, that is 18 MiB.
    EXPECT_EQ(options.MaxBytes, 18'874'368);
    EXPECT_EQ(options.MaxAppLogDays, 2);
    EXPECT_EQ(options.MaxAuditLogDays, 14);
    EXPECT_TRUE(options.IncludeBrokerMetadata);
    EXPECT_TRUE(options.IncludeSentryEventIds);
    EXPECT_FALSE(options.IncludeStateBackups);
    EXPECT_EQ(options.OverrideDataRoot, std::nullopt);
    // The channel gets the contact and message separately from the bundle options, so both routes
    // are checked for the same trimmed values.
    ASSERT_EQ(channel->Contexts().size(), 1u);
    EXPECT_EQ(channel->Contexts()[0].ContactEmail, std::nullopt);
    EXPECT_EQ(channel->Contexts()[0].UserMessage, std::optional<std::string>("it froze"));
    Dispose();

    // The clock hasn't moved since the first send, yet the new model can send at once: the
    // cooldown belongs to a model and isn't shared between them.
    Make();
    model->SetContactEmail(QStringLiteral("  Ann <ann@example.com> "));
    Run(model->SendCommand());
    // The fakes collect calls across both models, hence back(). Trimming takes off the outer
    // blanks only, and the display name stays part of the address.
    EXPECT_EQ(bundles->Calls().back().ContactEmail, std::optional<std::string>("Ann <ann@example.com>"));
    EXPECT_EQ(channel->Contexts().back().ContactEmail, std::optional<std::string>("Ann <ann@example.com>"));
}

TEST_F(SupportFeedbackViewModelTest, ASuccessfulSendShowsTheReferenceDeletesTheBundleAndCoolsDownForAMinute) {
    Make();
    Norv::Testing::NotifyRecorder names(model.get());
    Run(model->SendCommand());

    // The bundle was made in the private per-user folder under the report's name.
    ASSERT_EQ(bundles->Calls().size(), 1u);
    const std::string path = bundles->Calls()[0].DestinationZipPath;
    EXPECT_EQ(fs::path(path).parent_path().string(), Folder());
    // The name is made of the clock's date, hour and minute plus 32 hex digits. The digits keep
    // two bundles from the same minute apart, which the retry test relies on when it expects a
    // different path without moving the clock.
    EXPECT_TRUE(std::regex_match(fs::path(path).filename().string(),
                                 std::regex("norv-report-20260301-0930-[0-9a-f]{32}\\.zip")))
        << path;
    struct stat info{};
    ASSERT_EQ(::stat(Folder().c_str(), &info), 0);
    // The mask removes the file type bits from st_mode. What remains must be 0700, so that no
    // other user can list or read the folder with the reports.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(channel->Bundles().size(), 1u);
    EXPECT_EQ(channel->Bundles()[0].Path, path);

    EXPECT_EQ(model->Stage(), SupportFeedbackStage::Sent);
    EXPECT_EQ(model->ResultExternalId(), std::optional<QString>(QStringLiteral("ref-1")));
    EXPECT_EQ(model->ResultLocalPath(), std::nullopt);
    EXPECT_EQ(model->StatusMessage(), std::nullopt);
    EXPECT_FALSE(model->IsBusy());
    // After a successful upload the file is already gone when the command ends, without waiting
    // for disposal, and the model no longer tracks a temporary path.
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(model->TemporaryBundlePath(), std::nullopt);
    // Working announced its stage flags before the stage itself.
    const auto stageAt = names.Names().indexOf(QStringLiteral("Stage"));
    // indexOf finds the first Stage entry, which is the change to Working and not the later one to
    // Sent. Six flags must come before it. The check also stops the test when Stage is missing,
    // where indexOf gives -1 and the slice below would start at a negative position.
    ASSERT_GE(stageAt, 6);
    EXPECT_EQ(names.Names().mid(stageAt - 6, 7),
              (QStringList{"IsComposeStage", "IsWorkingStage", "IsSentStage", "IsSavedStage", "IsFailedStage",
                           "IsResultStage", "Stage"}));

    // The cooldown starts at 60 seconds when the send succeeds. One tick leaves 59, a jump of 58
    // more leaves 1, and the last tick leaves 0, where the label loses its suffix and sending is
    // possible again.
    EXPECT_EQ(model->SendButtonLabel(), QStringLiteral("Send (60s)"));
    EXPECT_FALSE(model->CanSend());
    names.Clear();
    Tick();
    EXPECT_EQ(model->SendButtonLabel(), QStringLiteral("Send (59s)"));
    EXPECT_EQ(names.Names(), (QStringList{"CooldownRemainingSeconds", "CanSend", "SendButtonLabel"}));
    // A single jump over 58 seconds has to give the same remainder as 58 single ticks would.
    Tick(58);
    EXPECT_EQ(model->SendButtonLabel(), QStringLiteral("Send (1s)"));
    Tick();
    EXPECT_EQ(model->SendButtonLabel(), QStringLiteral("Send"));
    EXPECT_EQ(model->CooldownRemainingSeconds(), 0);
    EXPECT_TRUE(model->CanSend());
    EXPECT_TRUE(model->SendCommand()->CanExecute());
    // The cooldown is over: later ticks announce nothing.
    names.Clear();
    Tick();
    EXPECT_TRUE(names.Names().isEmpty());

    model->CopyReferenceCommand()->Execute();
    // Execute returns without a task to wait for, so the test pumps until the text has reached the
    // clipboard.
    EXPECT_TRUE(PumpUntil([&] { return !clipboard->Texts.empty(); }));
    EXPECT_EQ(clipboard->Texts, (std::vector<QString>{QStringLiteral("ref-1")}));
}

TEST_F(SupportFeedbackViewModelTest, TheSendLabelFollowsALanguageSwitch) {
    Make();
    Run(model->SendCommand());
    Norv::Testing::NotifyRecorder names(model.get());
    settings->SetLanguage(AppLanguage::SimplifiedChinese);
    // No time has passed, so this one announcement comes from the language switch alone. Without
    // it a bound button would keep the old language until the next second of the cooldown.
    EXPECT_EQ(names.Count(QStringLiteral("SendButtonLabel")), 1);
    EXPECT_EQ(model->SendButtonLabel(), QString::fromUtf8("发送（60秒）"));
    // One jump over the whole cooldown ends it, with no need for the ticks in between.
    Tick(60);
    EXPECT_EQ(model->SendButtonLabel(), QString::fromUtf8("发送"));
}

TEST_F(SupportFeedbackViewModelTest, ATooLargeBundleOrNoAvailableChannelEndsSavedAndTheFileOutlivesTheDialog) {
    // Each case sets both the bundle behaviour and the channel switch, so nothing carries over
    // from the case before on the shared fakes.
    struct Case {
        const char* Name;
        FakeBundleService::Mode Bundle;
        bool ChannelOn;
    };
    for (const Case& c : {Case{"too large", FakeBundleService::Mode::TooLarge, true},
                          Case{"no channel", FakeBundleService::Mode::Write, false}}) {
        bundles->Behaviour = c.Bundle;
        channel->Enabled = c.ChannelOn;
        // The channel is shared by both cases, so its count is compared with the value before the
        // send instead of with zero.
        const auto uploadsBefore = channel->Uploads();
        Make();
        Run(model->SendCommand());
        const std::string path = bundles->Calls().back().DestinationZipPath;
        EXPECT_EQ(model->Stage(), SupportFeedbackStage::Saved) << c.Name;
        EXPECT_EQ(model->ResultLocalPath(), std::optional<QString>(QString::fromStdString(path))) << c.Name;
        EXPECT_EQ(model->StatusMessage(), std::nullopt) << c.Name;
        // In the first case the channel is on and still gets nothing: the size of the bundle alone
        // rules out the upload.
        EXPECT_EQ(channel->Uploads(), uploadsBefore) << c.Name;
        EXPECT_TRUE(model->OpenFolderCommand()->CanExecute()) << c.Name;
        Dispose();
        // ResultLocalPath has shown the user this path, so disposal must leave the file alone,
        // although it lies in the temporary folder.
        EXPECT_TRUE(Exists(path)) << c.Name;
        model.reset();
    }
}

TEST_F(SupportFeedbackViewModelTest, TheFirstEnabledChannelUploads) {
    auto off = std::make_shared<FakeUploadChannel>("off", false);
    auto second = std::make_shared<FakeUploadChannel>("second", true);
    // Built by hand because Make passes a single channel. The order of the list decides: the
    // disabled one is skipped, the second takes the upload, and the third gets nothing although it
    // is enabled as well.
    model = std::make_shared<SupportFeedbackViewModel>(
        bundles, std::vector<std::shared_ptr<Diag::IDiagnosticUploadChannel>>{off, second, channel}, true, settings,
        clipboard, clock, log, picker, opener, std::make_shared<QtUiPost>());
    Run(model->SendCommand());
    EXPECT_EQ(off->Uploads(), 0u);
    EXPECT_EQ(second->Uploads(), 1u);
    EXPECT_EQ(channel->Uploads(), 0u);
}

TEST_F(SupportFeedbackViewModelTest, AFailedUploadKeepsTheBundleAndRetryUploadsItOrBuildsANewOneWhenItIsGone) {
    // In this mode the channel reports a failure as its result. Throw is a different path with a
    // different outcome for the file, covered further down.
    channel->Behaviour = FakeUploadChannel::Mode::Fail;
    Make();
    Run(model->SendCommand());
    const std::string path = bundles->Calls().back().DestinationZipPath;
    EXPECT_EQ(model->Stage(), SupportFeedbackStage::Failed);
    EXPECT_EQ(model->ResultLocalPath(), std::optional<QString>(QString::fromStdString(path)));
    EXPECT_EQ(model->StatusMessage(), std::optional<QString>(QStringLiteral("Saved locally instead.")));
    EXPECT_TRUE(model->RetryCommand()->CanExecute());
    EXPECT_TRUE(Exists(path));

    // Retry sends the same file again, described as it is now.
    Run(model->RetryCommand());
    // Two uploads against one bundle call show that the retry reused the file. The clock didn't
    // move in between, so a failed send doesn't hold Retry back with a cooldown.
    ASSERT_EQ(channel->Uploads(), 2u);
    EXPECT_EQ(bundles->Calls().size(), 1u);
    const auto again = channel->Bundles()[1];
    EXPECT_EQ(again.Path, path);
    // The bundle's description isn't kept from the first attempt: the size is read from the file
    // on disk, the creation time is the clock's present time, and the file count is given as 0.
    EXPECT_EQ(again.SizeBytes, static_cast<std::int64_t>(fs::file_size(path)));
    EXPECT_EQ(again.FileCount, 0);
    EXPECT_FALSE(again.BundleTooLarge);
    EXPECT_EQ(again.CreatedAt, clock->GetUtcNow());
    EXPECT_EQ(model->Stage(), SupportFeedbackStage::Failed);

    // The file went away meanwhile: the retry builds and sends a new one.
    fs::remove(path);
    channel->Behaviour = FakeUploadChannel::Mode::Succeed;
    Run(model->RetryCommand());
    ASSERT_EQ(bundles->Calls().size(), 2u);
    const std::string rebuilt = bundles->Calls()[1].DestinationZipPath;
    EXPECT_NE(rebuilt, path);
    EXPECT_EQ(model->Stage(), SupportFeedbackStage::Sent);
    EXPECT_FALSE(Exists(rebuilt));
}

TEST_F(SupportFeedbackViewModelTest, AFailedSendLeavesTheFileForTheUserAfterTheDialogCloses) {
    channel->Behaviour = FakeUploadChannel::Mode::Fail;
    Make();
    Run(model->SendCommand());
    const std::string path = bundles->Calls().back().DestinationZipPath;
    Dispose();
    EXPECT_TRUE(Exists(path));
    // Keeps TearDown from disposing the model a second time.
    model.reset();
}

TEST_F(SupportFeedbackViewModelTest, AnErrorWhileSendingIsLoggedShowsFailedAndTheBundleGoesAtDisposal) {
    struct Case {
        const char* Name;
        FakeBundleService::Mode Bundle;
        FakeUploadChannel::Mode Upload;
        // Whether the file is still on disk between the end of the send and the disposal. After
        // disposal it has to be gone in all three cases.
        bool LeavesFile;
    };
    for (const Case& c : {Case{"bundle fails", FakeBundleService::Mode::Fail, FakeUploadChannel::Mode::Succeed, false},
                          Case{"upload throws", FakeBundleService::Mode::Write, FakeUploadChannel::Mode::Throw, true},
                          Case{"no bundle", FakeBundleService::Mode::NoBundle, FakeUploadChannel::Mode::Succeed, false}}) {
        log->Clear();
        bundles->Behaviour = c.Bundle;
        channel->Behaviour = c.Upload;
        Make();
        Run(model->SendCommand());
        // The destination the model asked for. It is recorded even when the service wrote nothing,
        // so the existence checks below work for each case.
        const std::string path = bundles->Calls().back().DestinationZipPath;
        EXPECT_EQ(model->Stage(), SupportFeedbackStage::Failed) << c.Name;
        // No path is shown to the user here, unlike after a failure the channel reports. That is
        // why disposal may delete this file but has to keep the other one.
        EXPECT_EQ(model->ResultLocalPath(), std::nullopt) << c.Name;
        EXPECT_EQ(model->StatusMessage(), std::optional<QString>(QStringLiteral("Saved locally instead."))) << c.Name;
        EXPECT_FALSE(model->IsBusy()) << c.Name;
        EXPECT_EQ(Exists(path), c.LeavesFile) << c.Name;
        // The case without a bundle ends in Failed too, but the log is checked only for the two
        // cases in which a fake raises an error.
        if (c.Bundle != FakeBundleService::Mode::NoBundle) {
            const auto entry = log->Single(LogSendFailed);
            ASSERT_TRUE(entry) << c.Name;
            EXPECT_EQ(entry->Level, LogLevel::Warning);
            EXPECT_EQ(entry->Message, "Support feedback send failed.");
            EXPECT_TRUE(entry->Exception) << c.Name;
        }
        Dispose();
        EXPECT_FALSE(Exists(path)) << c.Name;
        model.reset();
    }
}

TEST_F(SupportFeedbackViewModelTest, ClosingDuringWorkCancelsItAndDisposalWaitsThenDeletesTheBundle) {
    struct Case {
        const char* Name;
        FakeBundleService::Mode Bundle;
        FakeUploadChannel::Mode Upload;
    };
    for (const Case& c : {Case{"while building", FakeBundleService::Mode::WritePartialThenBlock, FakeUploadChannel::Mode::Succeed},
                          Case{"while uploading", FakeBundleService::Mode::Write, FakeUploadChannel::Mode::Block}}) {
        // New fakes give each case a gate that hasn't been used yet. They have to be in place
        // before Make, which passes the pointers on.
        bundles = std::make_shared<FakeBundleService>();
        channel = std::make_shared<FakeUploadChannel>();
        bundles->Behaviour = c.Bundle;
        channel->Behaviour = c.Upload;
        Make();
        auto send = Start(model->SendCommand()->ExecuteAsync());
        // Picks the gate of the fake that blocks in this case: the bundle service while building,
        // the channel while uploading.
        auto& gate = c.Bundle == FakeBundleService::Mode::WritePartialThenBlock ? bundles->Gate : channel->Gate;
        // Waits until the work really sits at the gate. Without this the disposal could come
        // before the work had begun, and the test would no longer cover cancelling in the middle.
        ASSERT_TRUE(PumpUntil([&] { return gate.IsBlocked(); })) << c.Name;
        EXPECT_EQ(model->Stage(), SupportFeedbackStage::Working) << c.Name;
        EXPECT_TRUE(model->IsBusy());
        const std::string path = bundles->Calls().back().DestinationZipPath;
        // At this point the file is partly written in the first case and complete in the second.
        // Both have to be gone after disposal.
        EXPECT_TRUE(Exists(path)) << c.Name;

        // The test never opens the gate, so the blocked work can end only through the cancellation
        // that disposal triggers.
        auto disposal = Start(model->DisposeAsync());
        ASSERT_TRUE(PumpUntil([&] { return disposal.Result->Done; })) << c.Name;
        // The work had ended before the disposal did.
        EXPECT_TRUE(send.Result->Done) << c.Name;
        // Cancelled work goes back to Compose and isn't treated as a failure: there is no message,
        // and nothing is logged under the send failure id.
        EXPECT_EQ(model->Stage(), SupportFeedbackStage::Compose) << c.Name;
        EXPECT_EQ(model->StatusMessage(), std::nullopt) << c.Name;
        EXPECT_FALSE(model->IsBusy()) << c.Name;
        EXPECT_FALSE(Exists(path)) << c.Name;
        EXPECT_TRUE(log->ByEventId(LogSendFailed).empty()) << c.Name;
        model.reset();
    }
}

TEST_F(SupportFeedbackViewModelTest, SavingAsksForAFileAndKeepsItCancellingThePickerChangesNothing) {
    Make();
    // The user cancels the picker.
    Norv::Testing::NotifyRecorder names(model.get());
    Run(model->SaveLocalCommand());
    ASSERT_EQ(picker->Requests.size(), 1u);
    const auto& request = picker->Requests[0];
    EXPECT_EQ(request.Title, QStringLiteral("Report an issue"));
    // The suggested name has the same date part as a temporary bundle but no hex digits, since the
    // user sees it and can change it.
    EXPECT_EQ(request.SuggestedFileName, QStringLiteral("norv-report-20260301-0930.zip"));
    EXPECT_EQ(request.DefaultSuffix, QStringLiteral("zip"));
    EXPECT_EQ(request.FilterName, QStringLiteral("ZIP archive"));
    EXPECT_EQ(request.FilterPattern, QStringLiteral("*.zip"));
    // An empty list means the model doesn't even pass through Working before a file is chosen, so
    // cancelling the picker causes no flicker in the dialog.
    EXPECT_TRUE(names.Names().isEmpty());
    EXPECT_EQ(model->Stage(), SupportFeedbackStage::Compose);
    EXPECT_TRUE(bundles->Calls().empty());

    // A chosen file gets the bundle and is the user's, never deleted.
    const std::string chosen = (home / "my report.zip").string();
    picker->Choice = QString::fromStdString(chosen);
    model->SetContactEmail(QStringLiteral("ann@example.com"));
    Run(model->SaveLocalCommand());
    ASSERT_EQ(bundles->Calls().size(), 1u);
    EXPECT_EQ(bundles->Calls()[0].DestinationZipPath, chosen);
    EXPECT_EQ(bundles->Calls()[0].ContactEmail, std::optional<std::string>("ann@example.com"));
    EXPECT_EQ(model->Stage(), SupportFeedbackStage::Saved);
    EXPECT_EQ(model->ResultLocalPath(), std::optional<QString>(QString::fromStdString(chosen)));
    // The chosen path is never tracked as a temporary bundle, so disposal finds nothing to delete.
    EXPECT_EQ(model->TemporaryBundlePath(), std::nullopt);
    EXPECT_FALSE(model->IsBusy());
    Dispose();
    EXPECT_TRUE(Exists(chosen));
    model.reset();
}

TEST_F(SupportFeedbackViewModelTest, APickerThatCannotOpenIsLoggedAndTheDialogStaysAsItWas) {
    picker->FailToOpen = true;
    Make();
    Run(model->SaveLocalCommand());
    // A picker that fails leaves the dialog in Compose, whereas an error while writing the chosen
    // file ends in Failed, as the next test shows.
    EXPECT_EQ(model->Stage(), SupportFeedbackStage::Compose);
    EXPECT_FALSE(model->IsBusy());
    const auto entry = log->Single(LogSaveFailed);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->Level, LogLevel::Warning);
    EXPECT_EQ(entry->Message, "Support feedback local save failed.");
    EXPECT_TRUE(model->SaveLocalCommand()->CanExecute());
}

TEST_F(SupportFeedbackViewModelTest, ACancelledOrFailedSaveRemovesOnlyAFileItCreated) {
    // The outcome follows from ExistedBefore alone. Cancel merely selects which way the save is
    // interrupted.
    struct Case {
        const char* Name;
        bool ExistedBefore;
        bool Cancel;
    };
    const Case cases[] = {{"new file, cancelled", false, true},
                          {"existing file, cancelled", true, true},
                          {"new file, failed", false, false},
                          {"existing file, failed", true, false}};
    int index = 0;
    for (const Case& c : cases) {
        bundles = std::make_shared<FakeBundleService>();
        // Each case gets its own path, save-0.zip to save-3.zip, so a file left by one case can't
        // be taken for the result of another.
        const std::string chosen = (home / ("save-" + std::to_string(index++) + ".zip")).string();
        if (c.ExistedBefore) {
            // The temporary stream is closed at the end of this statement, so the older file is
            // complete on disk before the save begins.
            std::ofstream(chosen) << "an older report";
        }
        picker->Choice = QString::fromStdString(chosen);
        Make();
        if (c.Cancel) {
            // Set after Make, which works because the model and the fixture share the same service
            // object.
            bundles->Behaviour = FakeBundleService::Mode::WritePartialThenBlock;
            auto save = Start(model->SaveLocalCommand()->ExecuteAsync());
            ASSERT_TRUE(PumpUntil([&] { return bundles->Gate.IsBlocked(); })) << c.Name;
            EXPECT_EQ(model->Stage(), SupportFeedbackStage::Working) << c.Name;
            // Disposal cancels the blocked save and waits for it, so the save's task is already
            // done on the next line.
            Dispose();
            EXPECT_TRUE(save.Result->Done) << c.Name;
            EXPECT_EQ(model->Stage(), SupportFeedbackStage::Compose) << c.Name;
        } else {
            bundles->Behaviour = FakeBundleService::Mode::WritePartialThenFail;
            Run(model->SaveLocalCommand());
            EXPECT_EQ(model->Stage(), SupportFeedbackStage::Failed) << c.Name;
            EXPECT_EQ(log->ByEventId(LogSaveFailed).size(), 1u) << c.Name;
            // The logger is shared by all cases, so it is emptied here for the next failing case
            // to count exactly one entry again.
            log->Clear();
            Dispose();
        }
        // Checks both directions: a file the save created is removed, and one that was there
        // before stays.
        EXPECT_EQ(Exists(chosen), c.ExistedBefore) << c.Name;
        model.reset();
    }
}

TEST_F(SupportFeedbackViewModelTest, CopyAndOpenFolderUseTheShownPathAndOnlyLogTheirFailures) {
    channel->Behaviour = FakeUploadChannel::Mode::Fail;
    Make();
    Run(model->SendCommand());
    // Can be dereferenced because a failed upload keeps its bundle and shows the path.
    const QString path = *model->ResultLocalPath();

    Run(model->CopyPathCommand());
    EXPECT_EQ(clipboard->Texts, (std::vector<QString>{path}));
    model->OpenFolderCommand()->Execute();
    // The opener gets the folder that contains the bundle, not the bundle itself. It is checked
    // right away, without pumping, so the command has to call the opener before Execute returns.
    EXPECT_EQ(opener->Opened, (std::vector<QString>{QString::fromStdString(Folder())}));

    clipboard->Throw = true;
    opener->Throw = true;
    Run(model->CopyPathCommand());
    model->OpenFolderCommand()->Execute();
    const auto copyFailed = log->Single(LogClipboardFailed);
    ASSERT_TRUE(copyFailed);
    EXPECT_EQ(copyFailed->Level, LogLevel::Debug);
    EXPECT_EQ(copyFailed->Message, "Support feedback clipboard write failed.");
    const auto openFailed = log->Single(LogOpenFolderFailed);
    ASSERT_TRUE(openFailed);
    EXPECT_EQ(openFailed->Level, LogLevel::Debug);
    EXPECT_EQ(openFailed->Message, "Support feedback open folder failed.");
    // The stage is still the Failed of the upload above. Errors in copying or opening are logged
    // at Debug level and don't change what the dialog shows.
    EXPECT_EQ(model->Stage(), SupportFeedbackStage::Failed);

    // A path without a folder part opens nothing.
    opener->Throw = false;
    opener->Opened.clear();
    // Sets the shown path directly to a bare file name, a value that the send above wouldn't
    // produce.
    model->SetResultLocalPath(QStringLiteral("report.zip"));
    model->OpenFolderCommand()->Execute();
    EXPECT_TRUE(opener->Opened.empty());
}

TEST(SupportFeedbackTempBundleTests, DeletesOnlyRegularFilesReallyInsideTheFolder) {
    Norv::Testing::TempDir root{"norv-support-delete"};
    const fs::path folder = root / "support";
    fs::create_directories(folder);
    // Its name begins with the name of the real folder, so comparing the paths as plain strings by
    // prefix would wrongly accept files in it.
    fs::create_directories(root / "support-old");
    const auto write = [](const fs::path& path) {
        std::ofstream(path) << "x";
        return path.string();
    };
    const std::string inside = write(folder / "norv-report-a.zip");
    const std::string lookAlike = write(root / "support-old" / "norv-report-b.zip");
    const std::string outside = write(root / "outside.zip");
    // As text this path starts with the folder, but it resolves to outside.zip one level up, so
    // the path has to be resolved before it is compared.
    const std::string dotDot = (folder / ".." / "outside.zip").string();
    const fs::path link = folder / "link.zip";
    // The link itself lies inside the folder while its target doesn't. Neither the link nor the
    // target may be removed.
    fs::create_symlink(outside, link);
    fs::create_directories(folder / "nested");

    struct Case {
        const char* Name;
        std::string Path;
        bool Deleted;
    };
    // The one path that may be deleted comes last, so the refusals before it run while the folder
    // still holds a real bundle. A missing file and an empty path have to give false rather than
    // throw.
    const Case cases[] = {
        {"sibling folder sharing the prefix", lookAlike, false},
        {"climbs out with ..", dotDot, false},
        {"link inside pointing outside", link.string(), false},
        {"the folder itself", folder.string(), false},
        {"a folder inside", (folder / "nested").string(), false},
        {"missing file", (folder / "gone.zip").string(), false},
        {"empty path", "", false},
        {"inside", inside, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SupportFeedbackViewModel::TryDeleteTempBundle(c.Path, folder.string()), c.Deleted) << c.Name;
    }
    EXPECT_FALSE(fs::exists(inside));
    EXPECT_TRUE(fs::exists(lookAlike));
    EXPECT_TRUE(fs::exists(outside));
    // Asks about the link itself, since exists would follow it and report on the target instead.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(folder / "nested"));
    // A folder given with a trailing separator or through a link is the same folder.
    const std::string second = write(folder / "norv-report-c.zip");
    // With a trailing slash the text of the folder differs from the parent path of the file, so
    // this fails if the two are compared without normalizing them.
    EXPECT_TRUE(SupportFeedbackViewModel::TryDeleteTempBundle(second, folder.string() + "/"));
}

} // namespace
