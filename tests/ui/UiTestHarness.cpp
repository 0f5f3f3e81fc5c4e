/*
 * Sets up the QML tests' shared state and answers their requests for frames and theme keys.
 * applicationAvailable must run first, since it builds the objects that qmlEngineAvailable
 * installs and that cleanupTestCase uses. Warnings from each engine gather in one list, which main
 * reads after the run.
 */
#include "UiTestHarness.h"

#include "FoundationQmlHost.h"
#include "Norv/Vorerev/App/Theme/ThemeResources.h"

#include <QQmlError>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQml/qqml.h>

namespace Norv::Testing {

using Norv::Vorerev::App::AppSettingsViewModel;
using Norv::Vorerev::App::FoundationQmlHost;
using Norv::Vorerev::App::ThemeManager;

bool UiTestControls::render(QQuickItem* item, int timeoutMs) {
    // A null item, or one not yet placed in a window, gives false at once without waiting.
    QQuickWindow* window = item ? item->window() : nullptr;
    if (!window) {
        return false;
    }
    // The spy must listen before the update is requested; wait then runs the event loop and gives
    // false on time-out.
    QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
    window->update();
    return swapped.wait(timeoutMs);
}

QVariantList UiTestControls::themeKeys() const {
    using Norv::Vorerev::App::ThemeValueKind;
    QVariantList keys;
    for (const auto& resource : Norv::Vorerev::App::ThemeResources::Standard().Resources()) {
        // Only the light value's kind is read; kinds other than the three named below report
        // "number".
        const ThemeValueKind kind = resource.Light.Kind();
        const char* name = kind == ThemeValueKind::SolidBrush      ? "color"
                           : kind == ThemeValueKind::GradientBrush ? "gradient"
                           : kind == ThemeValueKind::Easing        ? "easing"
                                                                   : "number";
        keys.append(QVariantMap{{QStringLiteral("key"), resource.Key}, {QStringLiteral("kind"), QString::fromLatin1(name)}});
    }
    return keys;
}

UiTestHarness::UiTestHarness() = default;

UiTestHarness::~UiTestHarness() = default;

void UiTestHarness::applicationAvailable() {
    m_system = std::make_shared<FakeSystemColorScheme>(false);
    m_themeManager = std::make_unique<ThemeManager>(m_system);
    // Settings and controls keep plain pointers or references to the objects made before them, so
    // this order matters.
    m_settings = std::make_unique<AppSettingsViewModel>(m_themeManager.get());
    m_driver = std::make_unique<ManualAnimationDriver>();
    m_driver->install();
    m_controls = std::make_unique<UiTestControls>(*m_driver, *m_system);
    qmlRegisterSingletonInstance("Norv.Testing", 1, 0, "UiTest", m_controls.get());
}

void UiTestHarness::qmlEngineAvailable(QQmlEngine* engine) {
    // Every warning of the engine (binding, type and script errors) is kept; the engine
    // still prints it as well.
    connect(engine, &QQmlEngine::warnings, this, [this](const QList<QQmlError>& warnings) {
        for (const QQmlError& warning : warnings) {
            // Stored as text, so the entries outlive the engine that raised them.
            m_warnings.append(warning.toString());
        }
    });
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    FoundationQmlHost::Install(*engine, m_settings.get(), m_themeManager.get());
}

void UiTestHarness::cleanupTestCase() {
    // Once, after the last test file, while the application still exists.
    m_driver->uninstall();
}

} // namespace Norv::Testing
