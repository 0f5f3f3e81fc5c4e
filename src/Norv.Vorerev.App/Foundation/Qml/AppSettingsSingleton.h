#pragma once

#include "FoundationQmlHost.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace Norv::Vorerev::App {

// AppSettings in QML is the settings object the host installed on the engine; QML never
// creates or owns it. Using it on an engine without one is an error.
struct AppSettingsSingleton {
    Q_GADGET
    QML_FOREIGN(Norv::Vorerev::App::AppSettingsViewModel)
    QML_NAMED_ELEMENT(AppSettings)
    QML_SINGLETON
public:
    static AppSettingsViewModel* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine) {
        AppSettingsViewModel* settings = FoundationQmlHost::InstalledSettings(qmlEngine);
        if (!settings) {
            jsEngine->throwError(QStringLiteral("AppSettings: the host installed no settings object on this engine."));
            return nullptr;
        }
        QJSEngine::setObjectOwnership(settings, QJSEngine::CppOwnership);
        return settings;
    }
};

} // namespace Norv::Vorerev::App
