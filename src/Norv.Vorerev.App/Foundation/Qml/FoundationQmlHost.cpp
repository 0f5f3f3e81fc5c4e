/*
 * Keeps the host's settings and theme manager on a QML engine through a named child object.
 * Install creates or updates that child, and the two getters look it up again, giving null for a
 * null engine or one without an installation.
 */
#include "FoundationQmlHost.h"

#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/ThemeManager.h"

#include <QQmlEngine>

namespace Norv::Vorerev::App {

namespace {

// Kept as a child of the engine, so each engine has its own and it goes with the engine.
class InstalledServices final : public QObject {
public:
    explicit InstalledServices(QObject* parent) : QObject(parent) { setObjectName(Name()); }
    static QString Name() { return QStringLiteral("NorvFoundationQmlHost"); }

    // QPointer turns null when its object is destroyed, so the getters then return null, not a
    // stale address.
    QPointer<AppSettingsViewModel> Settings;
    QPointer<ThemeManager> Themes;
};

InstalledServices* Find(QQmlEngine* engine) {
    // The search goes by object name, which the constructor must therefore set, and skips deeper
    // descendants.
    return engine ? engine->findChild<InstalledServices*>(InstalledServices::Name(), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

} // namespace

void FoundationQmlHost::Install(QQmlEngine& engine, AppSettingsViewModel* settings, ThemeManager* themeManager) {
    InstalledServices* services = Find(&engine);
    if (!services) {
        services = new InstalledServices(&engine);
    }
    // A repeated Install replaces both pointers in the same child.
    services->Settings = settings;
    services->Themes = themeManager;
}

AppSettingsViewModel* FoundationQmlHost::InstalledSettings(QQmlEngine* engine) {
    InstalledServices* services = Find(engine);
    return services ? services->Settings.data() : nullptr;
}

ThemeManager* FoundationQmlHost::InstalledThemeManager(QQmlEngine* engine) {
    InstalledServices* services = Find(engine);
    return services ? services->Themes.data() : nullptr;
}

} // namespace Norv::Vorerev::App
