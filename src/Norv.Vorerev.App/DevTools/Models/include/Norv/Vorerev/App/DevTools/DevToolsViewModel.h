#pragma once

#ifndef Q_MOC_RUN
#include "Norv/Base/ITimeProvider.h"
#endif
#include "Norv/Vorerev/App/DevTools/DevToolsScene.h"
#include "Norv/Vorerev/App/DevTools/DevToolsSceneList.h"
#include "Norv/Vorerev/App/UiPost.h"
#include "Norv/Vorerev/App/ViewModels/ViewModelBase.h"
#include "Norv/Vorerev/App/ViewModels/IScreenSettings.h"
#include "Norv/Vorerev/App/ViewModels/Login/DeviceLoginViewModel.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace Norv::Vorerev::App::DevTools {

// The developer tools' state preview: ten fixed scenes of the start-up status and sign-in
// screens. Selecting a scene builds a new model in that state; none of them starts a flow,
// calls the backend or touches stored data. The model a new selection replaces is disposed.
// UI thread only.
class DevToolsViewModel final : public ViewModelBase {
    Q_OBJECT
    Q_PROPERTY(Norv::Vorerev::App::DevTools::DevToolsSceneList* Scenes READ SceneList CONSTANT)
    Q_PROPERTY(QVariant SelectedScene READ SelectedSceneValue WRITE SetSelectedSceneValue NOTIFY SelectedSceneChanged)
    Q_PROPERTY(QObject* Content READ Content WRITE SetContentObject NOTIFY ContentChanged)

public:
    using LoginFactory = std::function<std::shared_ptr<ViewModels::Login::DeviceLoginViewModel>()>;

    static constexpr int MockSecondsLeft = 247;
    static const QString MockPairingCode;  // "QOLMAZ"
    static const QString MockApproveUrl;   // the local backend's approval page with the code

    // All required: the sign-in models' factory, the settings the status models and scene 4
    // read, the clock of the mock expiry, and the UI queue of the status models.
    DevToolsViewModel(LoginFactory loginVmFactory, std::shared_ptr<ViewModels::IScreenSettings> settings,
                      std::shared_ptr<Norv::Base::ITimeProvider> timeProvider, std::shared_ptr<IUiPost> ui,
                      QObject* parent = nullptr);
    ~DevToolsViewModel() override;

    DevToolsSceneList* SceneList() const { return m_sceneList; }
    const std::vector<DevToolsScene>& Scenes() const { return m_sceneList->Scenes(); }

    const std::optional<DevToolsScene>& SelectedScene() const { return m_selectedScene; }
    void SetSelectedScene(std::optional<DevToolsScene> scene);
    QVariant SelectedSceneValue() const;
    // A DevToolsScene, or none for anything else (a cleared selection).
    void SetSelectedSceneValue(const QVariant& value);

    QObject* Content() const { return m_content.get(); }
    const std::shared_ptr<QObject>& ContentModel() const { return m_content; }
    void SetContent(std::shared_ptr<QObject> content);
    // From markup: the object is shown but not owned.
    void SetContentObject(QObject* content);

    std::shared_ptr<QObject> BuildStartupStarting() const;
    std::shared_ptr<QObject> BuildStartupLoading() const;
    std::shared_ptr<QObject> BuildStartupForceUpdateFallback() const;
    std::shared_ptr<QObject> BuildStartupForceUpdateNotes() const;
    std::shared_ptr<QObject> BuildStartupFailed() const;
    std::shared_ptr<QObject> BuildLoginInitializing() const;
    std::shared_ptr<QObject> BuildLoginWaiting() const;
    std::shared_ptr<QObject> BuildLoginRefreshing() const;
    std::shared_ptr<QObject> BuildLoginCancelled() const;
    std::shared_ptr<QObject> BuildLoginFailed() const;

    // Code, address, an expiry 247 s from now, 247 s left and the QR code; no countdown runs.
    void ApplyMockPairingContext(ViewModels::Login::DeviceLoginViewModel& vm) const;

signals:
    void SelectedSceneChanged();
    void ContentChanged();

protected:
    QCoro::Task<void> DisposeAsyncCore() override;

private:
    std::shared_ptr<QObject> Status(const char* heading, const char* detail, bool locked) const;
    std::shared_ptr<QObject> Failure(const char* heading, const QString& detail, bool locked) const;
    void Store(std::shared_ptr<QObject> content, bool owned);
    void Retire(std::shared_ptr<QObject> model);

    LoginFactory m_loginVmFactory;
    std::shared_ptr<ViewModels::IScreenSettings> m_settings;
    std::shared_ptr<Norv::Base::ITimeProvider> m_timeProvider;
    std::shared_ptr<IUiPost> m_ui;
    DevToolsSceneList* m_sceneList = nullptr;
    std::optional<DevToolsScene> m_selectedScene;
    std::shared_ptr<QObject> m_content;
    bool m_contentOwned = false;
};

} // namespace Norv::Vorerev::App::DevTools
