#pragma once

#include "ManualAnimationDriver.h"
#include "Norv/Testing/FakeSystemColorScheme.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/ThemeManager.h"

#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QStringList>

#include <memory>

namespace Norv::Testing {

// What QML tests reach as the UiTest singleton (import Norv.Testing): animation time and the
// desktop's colour scheme, both moved by hand, and a wait for a frame the test asks for.
class UiTestControls final : public QObject {
    Q_OBJECT
public:
    UiTestControls(ManualAnimationDriver& driver, FakeSystemColorScheme& system) : m_driver(driver), m_system(system) {}

    Q_INVOKABLE void advanceAnimations(int milliseconds) { m_driver.Advance(milliseconds); }
    Q_INVOKABLE void setSystemDark(bool dark) { m_system.SetDark(dark); }
    // Every theme key in definition order, with its kind's name.
    Q_INVOKABLE QVariantList themeKeys() const;
    // Asks the item's window for a frame and waits for it. waitForRendering alone waits for a
    // frame nothing may have asked for, and then sits out its whole time-out.
    Q_INVOKABLE bool render(QQuickItem* item, int timeoutMs = 5000);

private:
    ManualAnimationDriver& m_driver;
    FakeSystemColorScheme& m_system;
};

// The Qt Quick Test setup object: one settings object and theme manager on a fake desktop
// source for the whole run, installed on every test file's engine, and a count of QML
// warnings, each of which fails the run.
class UiTestHarness final : public QObject {
    Q_OBJECT
public:
    UiTestHarness();
    ~UiTestHarness() override;

    const QStringList& QmlWarnings() const { return m_warnings; }

public slots:
    void applicationAvailable();
    void qmlEngineAvailable(QQmlEngine* engine);
    void cleanupTestCase();

private:
    std::shared_ptr<FakeSystemColorScheme> m_system;
    std::unique_ptr<Norv::Vorerev::App::ThemeManager> m_themeManager;
    std::unique_ptr<Norv::Vorerev::App::AppSettingsViewModel> m_settings;
    std::unique_ptr<ManualAnimationDriver> m_driver;
    std::unique_ptr<UiTestControls> m_controls;
    QStringList m_warnings;
};

} // namespace Norv::Testing
