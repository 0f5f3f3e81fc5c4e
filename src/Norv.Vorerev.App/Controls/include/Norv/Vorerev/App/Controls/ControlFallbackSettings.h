#pragma once

#include "Norv/Vorerev/App/AppSettingsViewModel.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

namespace Norv::Vorerev::App::Controls {

// The labelled controls' own settings object, used when they have none of their own: a second
// settings object beside the application's, made on first use on the UI thread with the
// settings object's initial language and theme. It has no theme manager, so making it never
// changes the application's theme, and nothing switches its language: it is a source of texts.
class ControlFallbackSettings {
public:
    static AppSettingsViewModel* Instance();
};

// FallbackSettings in QML is ControlFallbackSettings::Instance(); QML never owns it.
struct FallbackSettingsSingleton {
    Q_GADGET
    QML_FOREIGN(Norv::Vorerev::App::AppSettingsViewModel)
    QML_NAMED_ELEMENT(FallbackSettings)
    QML_SINGLETON
public:
    static AppSettingsViewModel* create(QQmlEngine*, QJSEngine*) {
        AppSettingsViewModel* settings = ControlFallbackSettings::Instance();
        QJSEngine::setObjectOwnership(settings, QJSEngine::CppOwnership);
        return settings;
    }
};

} // namespace Norv::Vorerev::App::Controls
