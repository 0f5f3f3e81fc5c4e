/*
 * Drives dialogs the way a user would, from a fixture that sets up the window they open over.
 * SetUp loads that window, waits until it is exposed and only then hands it to the
 * MainWindowProvider that the code under test is given. A test then starts its dialog, takes the
 * window from OpenDialog, finds controls in it by object name and sends clicks and keys to them.
 * The waits keep the event loop running, so everything happens on the one UI thread.
 */
#pragma once

// A main window in a QML engine with the Foundation singletons, for the dialogs that open over
// it, and real mouse and key input to the windows that appear.

#include "FoundationQmlHost.h"
#include "Norv/Testing/EventLoopWaits.h"
#include "Norv/Testing/FakeSystemColorScheme.h"
#include "Norv/Testing/TaskOutcome.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/Shell/MainWindowProvider.h"
#include "Norv/Vorerev/App/ThemeManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace Norv::Testing::Dialogs {

using Norv::Testing::PumpUntil;

// Depth first, with the item itself before its children, so where a name occurs twice the outer or
// earlier item wins.
inline QQuickItem* FindItem(QQuickItem* item, const QString& name) {
    if (!item) {
        return nullptr;
    }
    if (item->objectName() == name) {
        return item;
    }
    for (QQuickItem* child : item->childItems()) {
        if (auto* found = FindItem(child, name)) {
            return found;
        }
    }
    return nullptr;
}

using Norv::Testing::Outcome;
using Norv::Testing::Running;
using Norv::Testing::Start;

// Shown and effectively visible, walking up the parents.
inline bool IsShown(QQuickItem* item) {
    // Qt Quick's isVisible() is already false when a parent is hidden, so no walk is needed here.
    // The size check rules out items that are visible but take up no room.
    return item && item->isVisible() && item->width() > 0 && item->height() > 0;
}

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The language is fixed first, so texts can be compared whatever the machine's locale is.
        settings.SetLanguage(Norv::Vorerev::App::AppLanguage::English);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The singletons have to be in place before QML that uses them is loaded by this engine.
        Norv::Vorerev::App::FoundationQmlHost::Install(engine, &settings, &themes);
        engine.loadData("import QtQuick\nimport QtQuick.Window\n"
                        "Window { objectName: \"Main\"; width: 900; height: 700; visible: true }");
        main = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
        mainWindow->SetMainWindow(main);
    }

    // Runs while the engine and the other members still exist, because the fixture is destroyed
    // only after TearDown.
    void TearDown() override {
        // Windows closed during the test go with the event loop's deferred deletes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The dialog window on screen over the main window, once it is there.
    QQuickWindow* OpenDialog(int limitMs = 60000) {
        QQuickWindow* found = nullptr;
        PumpUntil(
            [&] {
                for (QWindow* window : QGuiApplication::topLevelWindows()) {
                    auto* quick = qobject_cast<QQuickWindow*>(window);
                    // The main window is named "Main", while a dialog is recognised by the name
                    // "Root" and by being visible.
                    if (quick && quick != main && quick->isVisible() && quick->objectName() == QStringLiteral("Root")) {
                        found = quick;
                        return true;
                    }
                }
                return false;
            },
            limitMs);
        // Keys go to the focus window; isActive() would already hold through the transient parent.
        if (found) {
            EXPECT_TRUE(PumpUntil([&] { return QGuiApplication::focusWindow() == found; }, limitMs))
                << "the dialog did not take the focus";
        }
        return found;
    }

    int VisibleDialogs() const {
        int count = 0;
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            // Unlike OpenDialog this does not look at names: any other visible top-level window
            // counts.
            if (window != main && window->isVisible()) {
                ++count;
            }
        }
        return count;
    }

    static QQuickItem* Item(QQuickWindow* window, const char* name) {
        return FindItem(window->contentItem(), QString::fromLatin1(name));
    }

    static void Click(QQuickWindow* window, QQuickItem* item) {
        // A failed assertion leaves only this function, and the test itself goes on.
        ASSERT_NE(item, nullptr);
        // For an unscaled 80 by 30 item at (100, 50) in the scene, the click lands at (140, 65).
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    static void Press(QQuickWindow* window, Qt::Key key) { QTest::keyClick(window, key); }

    // One key click per character (ASCII).
    static void Type(QQuickWindow* window, const QString& text) {
        for (const QChar c : text) {
            QTest::keyClick(window, c.toLatin1());
        }
    }

    // The order of these members matters: each is built from the ones above it, and the engine is
    // destroyed before the settings and themes that its QML was given by pointer.
    std::shared_ptr<FakeSystemColorScheme> system = std::make_shared<FakeSystemColorScheme>(false);
    Norv::Vorerev::App::ThemeManager themes{system};
    Norv::Vorerev::App::AppSettingsViewModel settings{&themes};
    QQmlApplicationEngine engine;
    // Owned by the engine, so it must not be deleted here.
    QQuickWindow* main = nullptr;
    std::shared_ptr<Norv::Vorerev::App::Shell::MainWindowProvider> mainWindow =
        std::make_shared<Norv::Vorerev::App::Shell::MainWindowProvider>();
};

} // namespace Norv::Testing::Dialogs
