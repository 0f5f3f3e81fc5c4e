#pragma once

#include <QPointer>

class QQmlEngine;

namespace Norv::Vorerev::App {

class AppSettingsViewModel;
class ThemeManager;

// What the host hands the Norv.Vorerev.Foundation singletons of one engine: the settings
// object (AppSettings) and the theme manager the Theme follows. Both stay owned by the host
// and must outlive the engine. Install before the first component that uses them loads.
class FoundationQmlHost {
public:
    static void Install(QQmlEngine& engine, AppSettingsViewModel* settings, ThemeManager* themeManager);

    static AppSettingsViewModel* InstalledSettings(QQmlEngine* engine);
    static ThemeManager* InstalledThemeManager(QQmlEngine* engine);
};

} // namespace Norv::Vorerev::App
