// The "Report an issue" window over a real main window, with the real model over fakes, driven
// with real mouse and key events on the offscreen platform.
#include "DialogTestSupport.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Testing/SupportFeedbackFakes.h"
#include "Norv/Testing/TempDir.h"
#include "Norv/Vorerev/App/Shell/SupportFeedbackDialog.h"
#include "Norv/Vorerev/App/Shell/SupportFeedbackDialogOpener.h"
#include "Norv/Vorerev/App/UiPost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace Norv::Testing::Dialogs;
using Norv::Testing::FakeBundleService;
using Norv::Testing::FakeUploadChannel;
using Norv::Vorerev::App::Shell::SupportFeedbackDialog;
using Norv::Vorerev::App::Shell::SupportFeedbackDialogOpener;
using Norv::Vorerev::App::ViewModels::Dialogs::SupportFeedbackStage;
using Norv::Vorerev::App::ViewModels::Dialogs::SupportFeedbackViewModel;
namespace Diag = Norv::Vorerev::App::Services::Diagnostics;

// Drives the issue-report window through its stages with clicks, keys and window closes, and
// checks what is on screen, what the model holds and when the window's task ends. The tests that
// send a report first choose how the fake bundle service and upload channel behave, then start
// ShowAsync, wait for the window, act on it and pump the event loop until the expected state
// arrives. The fakes belong to the fixture, so a test can read afterwards which requests and texts
// reached them. Panels is the full set of stage panels that ShownPanel looks through.
const char* const Panels[] = {"ComposePanel", "WorkingPanel", "SentPanel", "SavedPanel", "FailedPanel"};

class SupportFeedbackDialogTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // The value is copied into a string at once, because the pointer from getenv need not
        // survive the setenv below. An unset variable becomes nullopt, which keeps it apart from
        // one set to an empty string.
        m_previousCache = std::getenv("XDG_CACHE_HOME") ? std::optional<std::string>(std::getenv("XDG_CACHE_HOME"))
                                                        : std::nullopt;
        // Runs before a test body can make a model, so a cache folder looked up through this
        // variable lands under the temporary directory. The final 1 lets setenv replace a value
        // that is already there.
        setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    }
    void TearDown() override {
        if (m_previousCache) {
            setenv("XDG_CACHE_HOME", m_previousCache->c_str(), 1);
        } else {
            // Setting the variable to an empty string would not restore the earlier state, since
            // set-but-empty and unset are different to a reader.
            unsetenv("XDG_CACHE_HOME");
        }
        DialogTest::TearDown();
    }

    // Builds the real model over the fixture's fakes, so two models made in one test share the
    // same call list, clipboard and behaviours. The settings object belongs to the fixture. The
    // empty deleter stops the shared pointer from deleting it, and the model must not use it once
    // the fixture is gone.
    std::shared_ptr<SupportFeedbackViewModel> Model(bool sendAvailable = true) {
        return std::make_shared<SupportFeedbackViewModel>(
            bundles, std::vector<std::shared_ptr<Diag::IDiagnosticUploadChannel>>{channel}, sendAvailable,
            std::shared_ptr<Norv::Vorerev::App::AppSettingsViewModel>(&settings, [](auto*) {}), clipboard, clock,
            nullptr, picker, opener, std::make_shared<Norv::Vorerev::App::QtUiPost>());
    }

    // The one stage panel on screen, or "" when none or more than one shows.
    static std::string ShownPanel(QQuickWindow* dialog) {
        std::string shown;
        for (const char* name : Panels) {
            if (IsShown(Item(dialog, name))) {
                // A second visible panel ends the search with "", so a stage change that leaves
                // the old panel up fails the comparison instead of passing on whichever name comes
                // first.
                if (!shown.empty()) {
                    return "";
                }
                shown = name;
            }
        }
        return shown;
    }

    // The names come back in the order of this list, not in screen order, so an expected vector
    // must put SaveButton before SendButton. Tests compare the whole vector, which makes an extra
    // button fail as surely as a missing one.
    static std::vector<std::string> ShownButtons(QQuickWindow* dialog) {
        std::vector<std::string> shown;
        for (const char* name : {"SaveButton", "SendButton", "CancelButton", "CloseButton"}) {
            if (IsShown(Item(dialog, name))) {
                shown.emplace_back(name);
            }
        }
        return shown;
    }

    // Constructed with the fixture, before SetUp runs, so the path is ready when SetUp builds the
    // cache location from it.
    Norv::Testing::TempDir home{"norv-support-dialog"};
    std::shared_ptr<Norv::Base::ManualTimeProvider> clock = std::make_shared<Norv::Base::ManualTimeProvider>();
    std::shared_ptr<FakeBundleService> bundles = std::make_shared<FakeBundleService>();
    std::shared_ptr<FakeUploadChannel> channel = std::make_shared<FakeUploadChannel>();
    std::shared_ptr<Norv::Testing::FakeClipboard> clipboard = std::make_shared<Norv::Testing::FakeClipboard>();
    std::shared_ptr<Norv::Testing::FakeSavePicker> picker = std::make_shared<Norv::Testing::FakeSavePicker>();
    std::shared_ptr<Norv::Testing::FakeFolderOpener> opener = std::make_shared<Norv::Testing::FakeFolderOpener>();

private:
    std::optional<std::string> m_previousCache;
};

TEST_F(SupportFeedbackDialogTest, MissingOwnerOrModelIsRefusedBeforeAnythingIsShownOrDisposed) {
    auto model = Model();
    // The refusal is read from the outcome of each task and not caught around the call, so both
    // calls can be started first and awaited together.
    auto noOwner = Start(SupportFeedbackDialog::ShowAsync(nullptr, model));
    auto noModel = Start(SupportFeedbackDialog::ShowAsync(main, nullptr));
    ASSERT_TRUE(PumpUntil([&] { return noOwner.Result->Done && noModel.Result->Done; }));
    for (auto* outcome : {noOwner.Result.get(), noModel.Result.get()}) {
        ASSERT_TRUE(outcome->FailedWith<Norv::Base::ArgumentNullException>());
    }
    // An exception_ptr can be inspected only by rethrowing it. The parameter name then tells which
    // of the two arguments was refused.
    try {
        std::rethrow_exception(noOwner.Result->Error);
    } catch (const Norv::Base::ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), "owner");
    }
    try {
        std::rethrow_exception(noModel.Result->Error);
    } catch (const Norv::Base::ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), "viewModel");
    }
    EXPECT_EQ(VisibleDialogs(), 0);
    // On a disposed model LifetimeToken throws, as the other tests here check, so this line shows
    // both that the model is alive and that no stop was asked for. A refused call leaves disposal
    // to the caller, which happens next.
    EXPECT_FALSE(model->LifetimeToken().stop_requested());
    auto disposing = Start(model->DisposeAsync());
    ASSERT_TRUE(PumpUntil([&] { return disposing.Result->Done; }));
}

TEST_F(SupportFeedbackDialogTest, ComposeOffersSaveAndSendOnlyWithCrashReportingAndClosesFromTheTitleBar) {
    // Each pass waits for its own window to end before the next starts, so the two report windows
    // are never open together.
    for (const bool available : {true, false}) {
        auto model = Model(available);
        auto shown = Start(SupportFeedbackDialog::ShowAsync(main, model));
        QQuickWindow* dialog = OpenDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->title(), QStringLiteral("Report an issue"));
        EXPECT_EQ(dialog->width(), 520);
        EXPECT_EQ(dialog->transientParent(), main);
        EXPECT_EQ(ShownPanel(dialog), "ComposePanel");
        EXPECT_EQ(ShownButtons(dialog), available ? (std::vector<std::string>{"SaveButton", "SendButton"})
                                                  : (std::vector<std::string>{"SaveButton"}));
        // Stands for the title bar's close button: the window is closed directly, with no button
        // or key of the form involved.
        dialog->close();
        ASSERT_TRUE(PumpUntil([&] { return shown.Result->Done; })) << "the title bar did not close it";
        EXPECT_FALSE(shown.Result->Error);
        // Completed only once the model was disposed.
        EXPECT_THROW((void)model->LifetimeToken(), Norv::Base::ObjectDisposedException);
    }
}

TEST_F(SupportFeedbackDialogTest, TypingAnInvalidAddressDisablesSendAndAClickSendsTheReport) {
    auto model = Model();
    auto shown = Start(SupportFeedbackDialog::ShowAsync(main, model));
    QQuickWindow* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);

    // The click gives the box focus and Type goes to the window, so each click has to come before
    // its text.
    Click(dialog, Item(dialog, "ProblemBox"));
    Type(dialog, QStringLiteral("It froze"));
    EXPECT_EQ(model->UserMessage(), QStringLiteral("It froze"));
    Click(dialog, Item(dialog, "EmailBox"));
    // An unfinished address blocks saving as well as sending, although the problem text is already
    // filled in.
    Type(dialog, QStringLiteral("ann@"));
    EXPECT_EQ(model->ContactEmail(), QStringLiteral("ann@"));
    EXPECT_FALSE(Item(dialog, "SendButton")->isEnabled());
    EXPECT_FALSE(Item(dialog, "SaveButton")->isEnabled());
    Type(dialog, QStringLiteral("example.com"));
    EXPECT_TRUE(Item(dialog, "SendButton")->isEnabled());

    Click(dialog, Item(dialog, "SendButton"));
    ASSERT_TRUE(PumpUntil([&] { return model->Stage() == SupportFeedbackStage::Sent; }));
    // The wait above watches the model. One more pass over the event loop lets the window follow
    // before its panels are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(ShownPanel(dialog), "SentPanel");
    EXPECT_EQ(ShownButtons(dialog), (std::vector<std::string>{"CloseButton"}));
    EXPECT_EQ(Item(dialog, "ReferenceBox")->property("text").toString(), QStringLiteral("ref-1"));
    // One click builds one bundle, and its request carries the address joined from both rounds of
    // typing.
    ASSERT_EQ(bundles->Calls().size(), 1u);
    EXPECT_EQ(bundles->Calls()[0].ContactEmail, std::optional<std::string>("ann@example.com"));

    Click(dialog, Item(dialog, "CopyReferenceButton"));
    ASSERT_TRUE(PumpUntil([&] { return !clipboard->Texts.empty(); }));
    EXPECT_EQ(clipboard->Texts.front(), QStringLiteral("ref-1"));

    Click(dialog, Item(dialog, "CloseButton"));
    ASSERT_TRUE(PumpUntil([&] { return shown.Result->Done; }));
}

// Covers the two results that leave a file behind. A bundle that is too large ends on SavedPanel
// even with a channel set to succeed, and a written bundle whose upload fails ends on FailedPanel.
TEST_F(SupportFeedbackDialogTest, EachResultStageShowsItsPanelWithCloseAndEscapeClosesIt) {
    struct Case {
        const char* Name;
        FakeBundleService::Mode Bundle;
        FakeUploadChannel::Mode Upload;
        const char* Panel;
    };
    for (const Case& c : {Case{"saved", FakeBundleService::Mode::TooLarge, FakeUploadChannel::Mode::Succeed, "SavedPanel"},
                          Case{"failed", FakeBundleService::Mode::Write, FakeUploadChannel::Mode::Fail, "FailedPanel"}}) {
        // Both modes are set on every pass because the fakes are shared. Otherwise the second case
        // would inherit TooLarge from the first and never reach the upload.
        bundles->Behaviour = c.Bundle;
        channel->Behaviour = c.Upload;
        auto model = Model();
        auto shown = Start(SupportFeedbackDialog::ShowAsync(main, model));
        QQuickWindow* dialog = OpenDialog();
        ASSERT_NE(dialog, nullptr) << c.Name;
        // Nothing was typed, so this also shows that a report with an empty description and an
        // empty address can be sent.
        Click(dialog, Item(dialog, "SendButton"));
        ASSERT_TRUE(PumpUntil([&] { return model->IsResultStage(); })) << c.Name;
        QCoreApplication::processEvents();
        EXPECT_EQ(ShownPanel(dialog), c.Panel) << c.Name;
        EXPECT_EQ(ShownButtons(dialog), (std::vector<std::string>{"CloseButton"})) << c.Name;
        // The panel name is turned into a std::string because == on two char pointers would
        // compare addresses, not text.
        const char* pathBox = std::string(c.Panel) == "SavedPanel" ? "SavedPathBox" : "FailedPathBox";
        EXPECT_EQ(Item(dialog, pathBox)->property("text").toString(), model->ResultLocalPathText()) << c.Name;
        // Without this, the comparison above would pass with an empty box and an empty path.
        EXPECT_FALSE(model->ResultLocalPathText().isEmpty()) << c.Name;
        Press(dialog, Qt::Key_Escape);
        ASSERT_TRUE(PumpUntil([&] { return shown.Result->Done; })) << c.Name;
        // Both keep the bundle for the user.
        EXPECT_TRUE(std::filesystem::exists(model->ResultLocalPathText().toStdString())) << c.Name;
    }
}

TEST_F(SupportFeedbackDialogTest, EscapeWhileWorkingCancelsTheBuildAndTheDialogEndsAfterTheModelIsDisposed) {
    bundles->Behaviour = FakeBundleService::Mode::WritePartialThenBlock;
    auto model = Model();
    auto shown = Start(SupportFeedbackDialog::ShowAsync(main, model));
    QQuickWindow* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    Click(dialog, Item(dialog, "SendButton"));
    // Escape must arrive in the middle of the build. Waiting until the fake is held at its gate
    // rules out a press that comes too early or too late.
    ASSERT_TRUE(PumpUntil([&] { return bundles->Gate.IsBlocked(); }));
    ASSERT_TRUE(PumpUntil([&] { return ShownPanel(dialog) == "WorkingPanel"; }));
    EXPECT_EQ(ShownButtons(dialog), (std::vector<std::string>{"CancelButton"}));
    EXPECT_EQ(Item(dialog, "StatusText")->property("text").toString(), QStringLiteral("Preparing..."));
    const std::string partial = bundles->Calls().back().DestinationZipPath;

    Press(dialog, Qt::Key_Escape);
    ASSERT_TRUE(PumpUntil([&] { return shown.Result->Done; }));
    // A cancelled build goes back to Compose and not to a result stage. Stage and IsBusy can still
    // be read after disposal, whereas LifetimeToken throws.
    EXPECT_EQ(model->Stage(), SupportFeedbackStage::Compose);
    EXPECT_FALSE(model->IsBusy());
    EXPECT_FALSE(std::filesystem::exists(partial));
    EXPECT_THROW((void)model->LifetimeToken(), Norv::Base::ObjectDisposedException);
}

TEST_F(SupportFeedbackDialogTest, TheCancelButtonClosesWhileWorking) {
    // The hold is in the upload here, so the bundle step has already been passed when the button
    // is clicked. The Escape test above stops the build instead.
    channel->Behaviour = FakeUploadChannel::Mode::Block;
    auto model = Model();
    auto shown = Start(SupportFeedbackDialog::ShowAsync(main, model));
    QQuickWindow* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    Click(dialog, Item(dialog, "SendButton"));
    ASSERT_TRUE(PumpUntil([&] { return channel->Gate.IsBlocked(); }));
    ASSERT_TRUE(PumpUntil([&] { return IsShown(Item(dialog, "CancelButton")); }));
    Click(dialog, Item(dialog, "CancelButton"));
    ASSERT_TRUE(PumpUntil([&] { return shown.Result->Done; }));
    EXPECT_EQ(model->Stage(), SupportFeedbackStage::Compose);
}

TEST_F(SupportFeedbackDialogTest, TheOpenerShowsAFreshModelOverTheMainWindowAndNothingWithoutOne) {
    int made = 0;
    std::shared_ptr<SupportFeedbackViewModel> last;
    // The factory counts its calls and keeps the newest model, which lets the test tell whether
    // the opener asked for one and compare the models of two openings.
    SupportFeedbackDialogOpener dialogs(mainWindow, [&] {
        ++made;
        last = Model();
        return last;
    });
    // With no main window the opener finishes without an error and without calling the factory, so
    // no model is left for anyone to dispose.
    mainWindow->SetMainWindow(nullptr);
    auto nothing = Start(dialogs.OpenAsync());
    ASSERT_TRUE(PumpUntil([&] { return nothing.Result->Done; }));
    EXPECT_FALSE(nothing.Result->Error);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(VisibleDialogs(), 0);

    mainWindow->SetMainWindow(main);
    auto first = Start(dialogs.OpenAsync());
    QQuickWindow* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->transientParent(), main);
    // Holding the first model keeps its address in use, so the second cannot be allocated at the
    // same place and look equal in the comparison below.
    auto firstModel = last;
    Press(dialog, Qt::Key_Escape);
    ASSERT_TRUE(PumpUntil([&] { return first.Result->Done; }));

    auto second = Start(dialogs.OpenAsync());
    dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(made, 2);
    EXPECT_NE(last, firstModel);
    dialog->close();
    ASSERT_TRUE(PumpUntil([&] { return second.Result->Done; }));
}

} // namespace
