// The modal alert and the session-ended notice over a real main window on the offscreen
// platform, driven with real mouse and key events.
#include "DialogTestSupport.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/Shell/ModalAlertService.h"
#include "Norv/Vorerev/App/Shell/SessionEndedDialogService.h"
#include "Norv/Vorerev/App/UiPost.h"

#include <QQmlComponent>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

namespace {

using namespace Norv::Testing::Dialogs;
using Norv::Vorerev::App::QtUiPost;
using Norv::Vorerev::App::Shell::ModalAlertService;
using Norv::Vorerev::App::Shell::SessionEndedDialogService;
namespace D = Norv::Vorerev::App::ViewModels::Dialogs;

// The tests vary only the secondary label, because it decides how many choices the alert offers. A
// missing label and an empty one are passed on as they are: both draw a single button, but without
// a main window only the missing one is treated as a single choice.
D::ModalAlertRequest Alert(std::optional<QString> secondary) {
    return D::ModalAlertRequest{QStringLiteral("Open legs"), QStringLiteral("Two legs are still open."),
                                QStringLiteral("End anyway"), std::move(secondary), D::ModalAlertKind::EndWithOpenLegs};
}

// GoogleTest builds a new fixture object for each test, so every test below starts with its own
// service and no alert open on it.
class ModalAlertServiceTest : public DialogTest {
protected:
    std::shared_ptr<ModalAlertService> service =
        std::make_shared<ModalAlertService>(mainWindow, std::make_shared<QtUiPost>());
};

TEST_F(ModalAlertServiceTest, ShowsOneButtonWithoutASecondaryLabelAndEachButtonGivesItsResult) {
    struct Case {
        const char* Name;
        std::optional<QString> Secondary;
        const char* Press;
        D::ModalAlertResult Expected;
    };
    // The second row is an optional that holds an empty string, not an empty optional. It must
    // look and answer like the first row, so the service cannot just ask whether a label is
    // present when it draws the buttons.
    const Case cases[] = {
        {"single choice", std::nullopt, "PrimaryButton", D::ModalAlertResult::Primary},
        {"empty secondary label", QString(""), "PrimaryButton", D::ModalAlertResult::Primary},
        {"two choices, primary", QStringLiteral("Keep running"), "PrimaryButton", D::ModalAlertResult::Primary},
        {"two choices, secondary", QStringLiteral("Keep running"), "SecondaryButton", D::ModalAlertResult::Secondary},
    };
    for (const Case& c : cases) {
        // The result stays pending until a button is pressed, so it is kept here while the test
        // finds the window and drives it.
        auto shown = Start(service->ShowAsync(Alert(c.Secondary), {}));
        QQuickWindow* dialog = OpenDialog();
        ASSERT_NE(dialog, nullptr) << c.Name;
        // The transient parent ties the alert to the main window, and application modality keeps
        // input from the program's other windows while it is open.
        EXPECT_EQ(dialog->transientParent(), main) << c.Name;
        EXPECT_EQ(dialog->modality(), Qt::ApplicationModal) << c.Name;
        EXPECT_EQ(dialog->title(), QStringLiteral("Open legs")) << c.Name;
        auto* primary = Item(dialog, "PrimaryButton");
        auto* secondary = Item(dialog, "SecondaryButton");
        // Both buttons are in the item tree in every case. With a single choice the secondary one
        // is only hidden, so a failed lookup means a broken dialog and not a one-button alert.
        ASSERT_TRUE(primary && secondary) << c.Name;
        EXPECT_EQ(primary->property("text").toString(), QStringLiteral("End anyway")) << c.Name;
        // For "Keep running" this is true; for nullopt and for "" it is false. The emptiness check
        // runs only when the optional holds a value.
        const bool two = c.Secondary && !c.Secondary->isEmpty();
        EXPECT_EQ(secondary->isVisible(), two) << c.Name;
        if (two) {
            // An item's own x is relative to its parent, so both corners are mapped to the scene
            // before they are compared. The secondary button has to be on the left.
            EXPECT_LT(secondary->mapToScene({0, 0}).x(), primary->mapToScene({0, 0}).x()) << c.Name;
            EXPECT_EQ(secondary->property("text").toString(), *c.Secondary) << c.Name;
        }
        EXPECT_EQ(Item(dialog, "MessageText")->property("text").toString(), QStringLiteral("Two legs are still open."));
        Click(dialog, Item(dialog, c.Press));
        // The answer may come through the event loop after the click, so the loop runs until Done
        // is set and only then is Value read.
        ASSERT_TRUE(PumpUntil([&] { return shown.Result->Done; })) << c.Name;
        ASSERT_TRUE(shown.Result->Value) << c.Name;
        EXPECT_EQ(*shown.Result->Value, c.Expected) << c.Name;
        // The next row opens its alert on the same service, so this one's window has to be gone
        // first.
        EXPECT_EQ(VisibleDialogs(), 0) << c.Name;
    }
}

// An alert with two choices has no answer that means "dismissed", so neither way of leaving the
// window may complete the result.
TEST_F(ModalAlertServiceTest, EscapeAndACloseRequestLeaveTheAlertOpen) {
    auto shown = Start(service->ShowAsync(Alert(QStringLiteral("Keep running")), {}));
    QQuickWindow* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);

    Press(dialog, Qt::Key_Escape);
    dialog->close(); // what the title bar's close button asks
    // Gives a pending close or answer the chance to take effect. Without this round the checks
    // below could pass merely because nothing had been handled yet.
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(shown.Result->Done);

    // The alert must still work after the two refused attempts, so it is answered in the normal
    // way.
    Click(dialog, Item(dialog, "SecondaryButton"));
    ASSERT_TRUE(PumpUntil([&] { return shown.Result->Done; }));
    EXPECT_EQ(*shown.Result->Value, D::ModalAlertResult::Secondary);
}

TEST_F(ModalAlertServiceTest, WithoutAMainWindowATwoChoiceAlertIsRefusedAndASingleChoiceOneGivesPrimary) {
    mainWindow->SetMainWindow(nullptr);
    // Here the empty label counts as a second choice, unlike when the buttons are drawn: any label
    // that is present leads to the refusal.
    for (const std::optional<QString>& secondary : {std::optional<QString>(QStringLiteral("Keep")),
                                                    std::optional<QString>(QString(""))}) {
        auto shown = Start(service->ShowAsync(Alert(secondary), {}));
        ASSERT_TRUE(PumpUntil([&] { return shown.Result->Done; }));
        // The refusal is delivered through the result as a stored exception; the call to ShowAsync
        // returns normally.
        ASSERT_TRUE(shown.Result->FailedWith<Norv::Base::InvalidOperationException>());
        try {
            // A stored exception_ptr gives no access to the message, so it is thrown again and
            // caught by reference to read it.
            std::rethrow_exception(shown.Result->Error);
        } catch (const Norv::Base::InvalidOperationException& error) {
            EXPECT_STREQ(error.what(),
                         "A two-choice blocking modal cannot be presented (no owner window); refusing to auto-decide "
                         "a destructive action.");
        }
    }
    // With no secondary label there is only one possible answer, so completing with Primary
    // decides nothing on the user's behalf.
    auto single = Start(service->ShowAsync(Alert(std::nullopt), {}));
    ASSERT_TRUE(PumpUntil([&] { return single.Result->Done; }));
    EXPECT_EQ(*single.Result->Value, D::ModalAlertResult::Primary);
    EXPECT_EQ(VisibleDialogs(), 0);
}

TEST_F(ModalAlertServiceTest, TheTokenCountsOnlyBeforeTheAlertOpens) {
    std::stop_source cancelled;
    // The stop is requested before ShowAsync is called, so the alert must fail as cancelled and
    // not open.
    cancelled.request_stop();
    auto refused = Start(service->ShowAsync(Alert(std::nullopt), cancelled.get_token()));
    ASSERT_TRUE(PumpUntil([&] { return refused.Result->Done; }));
    EXPECT_TRUE(refused.Result->FailedWith<Norv::Base::OperationCanceledException>());
    // A window that was opened late through a queued call would appear in this round and be
    // counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(VisibleDialogs(), 0);

    std::stop_source later;
    auto shown = Start(service->ShowAsync(Alert(QStringLiteral("Keep")), later.get_token()));
    QQuickWindow* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    // OpenDialog has returned by now, so the stop surely comes after the opening. From then on
    // only a button ends the alert.
    later.request_stop();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->isVisible());
    Click(dialog, Item(dialog, "PrimaryButton"));
    ASSERT_TRUE(PumpUntil([&] { return shown.Result->Done; }));
    EXPECT_EQ(*shown.Result->Value, D::ModalAlertResult::Primary);
}

TEST_F(ModalAlertServiceTest, AWorkerThreadWaitsForTheAnswerWhileTheUiThreadShowsTheAlert) {
    // -1 means that no answer has come yet; the wait below relies on no result having that number.
    std::atomic<int> answer{-1};
    // Show blocks the worker until the alert is answered. Meanwhile this thread has to keep its
    // event loop running, because the alert is shown and clicked here.
    std::thread worker([&] {
        answer = static_cast<int>(service->Show(Alert(QStringLiteral("Keep")), {}));
    });
    QQuickWindow* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(answer.load(), -1);
    Click(dialog, Item(dialog, "SecondaryButton"));
    ASSERT_TRUE(PumpUntil([&] { return answer.load() != -1; }));
    // Joining before the answer is in would stop the event loop that the worker is waiting on, and
    // neither thread would go on.
    worker.join();
    EXPECT_EQ(answer.load(), static_cast<int>(D::ModalAlertResult::Secondary));

    // The blocking form would stall the UI thread: refused there.
    EXPECT_THROW(service->Show(Alert(std::nullopt), {}), Norv::Base::InvalidOperationException);
}

TEST_F(ModalAlertServiceTest, TheAlertIsAsWideAsItsTextWithinItsBoundsAndCannotBeResized) {
    // The sentence has 33 characters with its trailing space, so this makes a text of 660
    // characters.
    const QString longText = QString(QStringLiteral("A long message that keeps going. ")).repeated(20);
    struct Case {
        const char* Name;
        QString Body;
        int Min;
        int Max;
    };
    // Equal Min and Max pin the width exactly: the short text is held at the lower bound of 440,
    // the long one at the upper bound of 600.
    for (const Case& c : {Case{"short", QStringLiteral("Ok."), 440, 440}, Case{"long", longText, 600, 600}}) {
        D::ModalAlertRequest request{QStringLiteral("Title"), c.Body, QStringLiteral("OK"), std::nullopt,
                                     D::ModalAlertKind::NeedsAttention};
        auto shown = Start(service->ShowAsync(request, {}));
        QQuickWindow* dialog = OpenDialog();
        ASSERT_NE(dialog, nullptr) << c.Name;
        EXPECT_GE(dialog->width(), c.Min) << c.Name;
        EXPECT_LE(dialog->width(), c.Max) << c.Name;
        // A window whose minimum and maximum sizes are equal cannot be resized; the next check
        // makes sure that this fixed size is the one it has.
        EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize()) << c.Name;
        EXPECT_EQ(dialog->minimumSize(), dialog->size()) << c.Name;
        Click(dialog, Item(dialog, "PrimaryButton"));
        ASSERT_TRUE(PumpUntil([&] { return shown.Result->Done; })) << c.Name;
    }
}

TEST_F(ModalAlertServiceTest, BareWindowsShowTheirDefaultButtonTexts) {
    struct Case {
        const char* File;
        const char* Button;
        const char* Text;
    };
    for (const Case& c : {Case{"ModalAlertDialog.qml", "PrimaryButton", "OK"},
                          Case{"SessionEndedDialog.qml", "ContinueButton", "Sign in again"}}) {
        // The QML files are loaded directly and not through the services, so no request fills in
        // the texts and the defaults remain.
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Norv/Vorerev/Views/Dialogs/") +
                                              QString::fromLatin1(c.File)));
        // The caller owns what create() returns. On failure it returns null, which the cast passes
        // on, so the assertion below covers both a load error and a root that is not a window, and
        // prints the component's errors.
        std::unique_ptr<QObject> created(component.create());
        auto* window = qobject_cast<QQuickWindow*>(created.get());
        ASSERT_NE(window, nullptr) << c.File << component.errorString().toStdString();
        auto* button = Item(window, c.Button);
        ASSERT_NE(button, nullptr) << c.File;
        EXPECT_EQ(button->property("text").toString(), QString::fromLatin1(c.Text)) << c.File;
    }
}

class SessionEndedDialogServiceTest : public DialogTest {
protected:
    std::shared_ptr<SessionEndedDialogService> service =
        std::make_shared<SessionEndedDialogService>(mainWindow, std::make_shared<QtUiPost>());
    D::SessionEndedRequest request{QStringLiteral("Signed out on this device"),
                                   QStringLiteral("Your session was ended from another device."),
                                   QStringLiteral("Sign in again")};
};

TEST_F(SessionEndedDialogServiceTest, OnlyTheContinueButtonClosesTheNotice) {
    auto shown = Start(service->ShowAsync(request));
    QQuickWindow* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->transientParent(), main);
    EXPECT_EQ(dialog->title(), QStringLiteral("Signed out on this device"));
    EXPECT_EQ(Item(dialog, "MessageText")->property("text").toString(),
              QStringLiteral("Your session was ended from another device."));
    // The width may follow the text, but only between these two bounds.
    EXPECT_GE(dialog->width(), 420);
    EXPECT_LE(dialog->width(), 560);

    Press(dialog, Qt::Key_Escape);
    dialog->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(shown.Result->Done);

    Click(dialog, Item(dialog, "ContinueButton"));
    ASSERT_TRUE(PumpUntil([&] { return shown.Result->Done; }));
    // The notice has no value to hand back, so completing without an error is its whole result.
    EXPECT_FALSE(shown.Result->Error);
}

// The notice offers a single way on, so a missing main window is not an error here as it is for
// the two-choice alert.
TEST_F(SessionEndedDialogServiceTest, WithoutAMainWindowItCompletesAtOnceAndAWorkerCanWaitForIt) {
    mainWindow->SetMainWindow(nullptr);
    auto shown = Start(service->ShowAsync(request));
    ASSERT_TRUE(PumpUntil([&] { return shown.Result->Done; }));
    EXPECT_FALSE(shown.Result->Error);
    EXPECT_EQ(VisibleDialogs(), 0);

    // The same service must show the notice once the window is back, so a missing window may not
    // be remembered from the first call.
    mainWindow->SetMainWindow(main);
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        service->Show(request);
        returned = true;
    });
    QQuickWindow* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(returned.load());
    Click(dialog, Item(dialog, "ContinueButton"));
    ASSERT_TRUE(PumpUntil([&] { return returned.load(); }));
    worker.join();
}

} // namespace
