// The strategies preview window over a real Strategy tab model, driven by mouse and keys.
#include "PreviewTestSupport.h"

#include "FoundationQmlHost.h"
#include "Norv/Testing/EventLoopWaits.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/DevTools/StrategiesPreviewViewModel.h"
#include "Norv/Vorerev/App/ThemeManager.h"

#include <QCoro/QCoroTask>
#include <QQmlApplicationEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Norv::Testing::DevTools::PreviewIndexServices;
using Norv::Testing::DevTools::RecordingDevTools;
using Norv::Vorerev::App::DevTools::StrategiesPreviewViewModel;
using Status = Norv::Vorerev::Engine::StrategyInstanceStatus;

// Searches depth first and returns the first match, starting with the item itself. It walks visual
// children, not QObject children. A null start gives null, so the result of one search can be
// passed straight into another.
QQuickItem* FindItem(QQuickItem* item, const QString& name) {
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

// Builds the window once for each test from the QML resource, with one instance already in the
// list and a recorder in place of the real developer service.
class StrategiesPreviewWindowTest : public ::testing::Test {
protected:
    // The order matters: the instance is added before the preview is built, and the import path,
    // the QML host, the warnings handler and the initial properties are all in place before load.
    // A warning raised during loading is therefore collected as well.
    StrategiesPreviewWindowTest() : m_settings(&m_themes) {
        m_settings.SetLanguage(Norv::Vorerev::App::AppLanguage::English);
        m_services.Add(QStringLiteral("INST-7"));
        m_preview = std::make_unique<StrategiesPreviewViewModel>(m_services.MakeIndex(&m_settings), m_devTools);
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        Norv::Vorerev::App::FoundationQmlHost::Install(m_engine, &m_settings, &m_themes);
        QObject::connect(&m_engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& warnings) {
            for (const QQmlError& warning : warnings) {
                m_warnings << warning.toString();
            }
        });
        // Initial properties are applied while the root object is created, so they must be set
        // before load. QML gets a plain pointer; the fixture keeps ownership of the preview.
        m_engine.setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(m_preview.get())}});
        m_engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Norv/Vorerev/DevTools/StrategiesPreviewWindow.qml")));
    }
    // The windows are deleted first because they hold a plain pointer to the preview. The loop
    // walks the list returned by rootObjects, a copy that stays valid while the roots are deleted.
    // Only then is the preview disposed and the remaining work finished.
    ~StrategiesPreviewWindowTest() override {
        m_engine.clearComponentCache();
        for (QObject* root : m_engine.rootObjects()) {
            delete root;
        }
        QCoro::waitFor(m_preview->DisposeAsync());
        m_services.FinishOffThreadWork();
    }

    // Null when the QML failed to load, which a test must check before it calls Part or Click.
    QQuickWindow* Window() const {
        return m_engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(m_engine.rootObjects().first());
    }
    QQuickItem* Part(const char* name) const { return FindItem(Window()->contentItem(), QString::fromLatin1(name)); }
    // Clicks the middle of the item in window coordinates. The ASSERT leaves only this function,
    // so after a missing item the test goes on and fails again at its later checks.
    void Click(QQuickItem* item) const {
        ASSERT_NE(item, nullptr);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(Window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    // Must be declared before m_settings, which is constructed with its address.
    Norv::Vorerev::App::ThemeManager m_themes;
    Norv::Vorerev::App::AppSettingsViewModel m_settings;
    PreviewIndexServices m_services;
    // Shared with the preview, so the test can read the recorded calls while the preview uses the
    // same object.
    std::shared_ptr<RecordingDevTools> m_devTools = std::make_shared<RecordingDevTools>();
    std::unique_ptr<StrategiesPreviewViewModel> m_preview;
    QQmlApplicationEngine m_engine;
    QStringList m_warnings;
};

TEST_F(StrategiesPreviewWindowTest, PanelForcesAChosenStatusStopsAndCreatesFromRealInput) {
    ASSERT_NE(Window(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window()));
    // The row comes once the list's first load has answered on the UI queue.
    ASSERT_TRUE(Norv::Testing::Home::PumpUntil(m_services.Ui.get(), [&] { return Part("DevRow0") != nullptr; }));
    auto* row = Part("DevRow0");

    // The selector starts on Hedging; one step down with the keyboard picks Closing.
    auto* selector = FindItem(row, QStringLiteral("TargetStatus"));
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->property("currentText").toString(), "Hedging");
    // Without focus on the selector the key press would go to whichever item holds it.
    selector->forceActiveFocus();
    QTest::keyClick(Window(), Qt::Key_Down);
    EXPECT_EQ(m_preview->RowAt(0)->SelectedTargetStatus(), Status::Closing);

    Click(FindItem(row, QStringLiteral("ApplyStatus")));
    Click(FindItem(row, QStringLiteral("StopInstance")));

    // A new id typed over the old one, then the create button.
    auto* id = Part("NewInstanceId");
    Click(id);
    // Ctrl+A selects the old id, so the next key replaces it. Without the selection the x would be
    // added to the default id.
    QTest::keyClick(Window(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(Window(), 'x');
    EXPECT_EQ(m_preview->NewInstanceId(), "x");
    Click(Part("CreateFakeInstance"));

    // The type code was never touched, so the create call carries the default one next to the
    // typed id.
    EXPECT_EQ(m_devTools->Calls, (std::vector<std::string>{"apply INST-7 Closing", "stop INST-7",
                                                           "create x multi_account_hedge_arbitrage"}));
    // A broken binding often leaves the window usable, so QML warnings are made to fail the test
    // separately.
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

} // namespace
