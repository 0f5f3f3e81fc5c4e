// The save picker over the main window: what it asks the desktop's file dialog and what it
// makes of the answer. The dialog itself is the toolkit's; it is cancelled through its own
// reject here.
#include "DialogTestSupport.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/Shell/QmlFileSavePicker.h"
#include "Norv/Testing/TempDir.h"

#include <QQmlComponent>
#include <QUrl>

#include <memory>

#include <gtest/gtest.h>

namespace {

using namespace Norv::Testing::Dialogs;
using Norv::Vorerev::App::FileSavePickerRequest;
using Norv::Vorerev::App::Shell::QmlFileSavePicker;

class FileSavePickerTest : public DialogTest {
protected:
    // The picker is not a visual item, so it is searched for among the main window's QObject
    // children, at any depth. Gives null if it does not turn up within the wait.
    QObject* OpenPicker() {
        QObject* found = nullptr;
        PumpUntil([&] { return (found = main->findChild<QObject*>(QStringLiteral("SaveFilePicker"))) != nullptr; });
        return found;
    }

    // Shares the fixture's provider, so a test can change the main window after the picker has
    // been built.
    QmlFileSavePicker picker{mainWindow};
    FileSavePickerRequest request{QStringLiteral("Report an issue"), QStringLiteral("norv-report-20260301-0930.zip"),
                                  QStringLiteral("zip"), QStringLiteral("ZIP archive"), QStringLiteral("*.zip")};
};

TEST_F(FileSavePickerTest, AsksForAZipFileOverTheMainWindowAndGivesNoneWhenCancelled) {
    auto cancelled = Start(picker.PickAsync(request));
    QObject* dialog = OpenPicker();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->property("title").toString(), QStringLiteral("Report an issue"));
    EXPECT_EQ(dialog->property("defaultSuffix").toString(), QStringLiteral("zip"));
    // Description and pattern are joined into the form Qt's file dialogs expect: "ZIP archive" and
    // "*.zip" become "ZIP archive (*.zip)".
    EXPECT_EQ(dialog->property("nameFilters").toStringList(), QStringList{QStringLiteral("ZIP archive (*.zip)")});
    EXPECT_EQ(dialog->property("parentWindow").value<QWindow*>(), main);
    // Called by name through the meta-object, as the test knows the dialog only as a QObject.
    QMetaObject::invokeMethod(dialog, "reject");
    ASSERT_TRUE(PumpUntil([&] { return cancelled.Result->Done; }));
    // Two layers of optional: the outer one says that the task produced a result, the inner one is
    // empty because no file was chosen.
    ASSERT_TRUE(cancelled.Result->Value);
    EXPECT_EQ(*cancelled.Result->Value, std::nullopt);

    // The picker goes once answered.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(main->findChild<QObject*>(QStringLiteral("SaveFilePicker")), nullptr);
}

// What the desktop's dialog answers, as the model gets it. (Qt Quick's own dialog cannot be
// driven on the offscreen platform.)
TEST(FileSavePickerAnswerTests, AFileIsTakenAsItIsAFolderGetsTheSuggestedNameAndOnlyLocalPlacesCount) {
    Norv::Testing::TempDir folder{"norv-save-picker"};
    // The space in the name shows that the path survives the trip through a URL without staying
    // encoded.
    const QString existing = QString::fromStdString(folder.WriteFile("my report.zip", "old").string());
    const QString dir = QString::fromStdString(folder.Path().string());
    const QString suggested = QStringLiteral("norv-report-20260301-0930.zip");
    EXPECT_EQ(QmlFileSavePicker::ChosenPath(QUrl::fromLocalFile(existing), suggested), existing);
    EXPECT_EQ(QmlFileSavePicker::ChosenPath(QUrl::fromLocalFile(dir + QStringLiteral("/new.zip")), suggested),
              dir + QStringLiteral("/new.zip"));
    // A chosen folder /tmp/a would give /tmp/a/norv-report-20260301-0930.zip.
    EXPECT_EQ(QmlFileSavePicker::ChosenPath(QUrl::fromLocalFile(dir), suggested), dir + QStringLiteral("/") + suggested);
    // A remote place throws instead of giving an empty answer, so it cannot be taken for a
    // cancelled dialog.
    EXPECT_THROW(QmlFileSavePicker::ChosenPath(QUrl(QStringLiteral("sftp://host/report.zip")), suggested),
                 Norv::Base::InvalidOperationException);
}

TEST_F(FileSavePickerTest, AModalDialogOverTheMainWindowGetsThePickerSoItStaysWithinReach) {
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport QtQuick.Window\n"
                      "Window { width: 300; height: 200; modality: Qt.ApplicationModal; flags: Qt.Dialog }",
                      QUrl());
    // Created without a parent, so the test owns the window and must keep it alive until the
    // picker has been answered.
    std::unique_ptr<QObject> created(component.create());
    auto* modal = qobject_cast<QQuickWindow*>(created.get());
    ASSERT_NE(modal, nullptr);
    modal->setTransientParent(main);
    modal->show();
    // The picker chooses its parent when it opens, so Qt has to report the modal window before the
    // pick starts.
    ASSERT_TRUE(PumpUntil([&] { return QGuiApplication::modalWindow() == modal; }));

    auto pick = Start(picker.PickAsync(request));
    QObject* dialog = OpenPicker();
    ASSERT_NE(dialog, nullptr);
    // An application-modal window blocks input to the other windows, so a picker parented to the
    // main window could end up out of the user's reach.
    EXPECT_EQ(dialog->property("parentWindow").value<QWindow*>(), modal);
    QMetaObject::invokeMethod(dialog, "reject");
    ASSERT_TRUE(PumpUntil([&] { return pick.Result->Done; }));
    modal->close();
}

TEST_F(FileSavePickerTest, WithoutAMainWindowNothingIsShown) {
    // Only the provider is emptied. The window itself stays open, which is why it can still be
    // searched for a picker below.
    mainWindow->SetMainWindow(nullptr);
    auto pick = Start(picker.PickAsync(request));
    ASSERT_TRUE(PumpUntil([&] { return pick.Result->Done; }));
    // No window is treated like a cancelled pick: the task completes with an empty answer instead
    // of waiting or throwing.
    EXPECT_EQ(*pick.Result->Value, std::nullopt);
    EXPECT_EQ(main->findChild<QObject*>(QStringLiteral("SaveFilePicker")), nullptr);
}

} // namespace
