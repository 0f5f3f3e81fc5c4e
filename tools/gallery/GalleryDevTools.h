#pragma once

#include "Norv/Vorerev/App/ViewModels/IScreenSettings.h"

#include <QObject>

#include <memory>
#include <vector>

class QQmlEngine;

namespace Norv::Vorerev::App {
class AppSettingsViewModel;
}

namespace Norv::Testing {
class ToastServiceStandIn;
}

// What the developer windows' pages reach as the GalleryDevTools singleton (import
// Norv.Gallery): the real sandbox and state-preview models over the gallery's settings object.
class GalleryDevTools final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* toasts READ Toasts CONSTANT)
public:
    explicit GalleryDevTools(QQmlEngine* engine);
    ~GalleryDevTools() override;

    // The toast service the sandbox shows its toasts through.
    QObject* Toasts() const;

    Q_INVOKABLE QObject* sandbox();
    // The state preview with the scene at `sceneIndex` (0..9) selected.
    Q_INVOKABLE QObject* devTools(int sceneIndex);
    // The strategies preview over two sample instances, with a developer-tools service.
    Q_INVOKABLE QObject* strategiesPreview();

private:
    std::shared_ptr<Norv::Vorerev::App::ViewModels::IScreenSettings> m_settings;
    std::shared_ptr<Norv::Testing::ToastServiceStandIn> m_toasts;
    Norv::Vorerev::App::AppSettingsViewModel* m_appSettings = nullptr;
    std::vector<std::shared_ptr<QObject>> m_models;
    std::vector<std::shared_ptr<void>> m_keep;
};
