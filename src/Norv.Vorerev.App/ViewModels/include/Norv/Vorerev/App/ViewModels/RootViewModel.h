#pragma once

#include "Norv/Base/ILogger.h"
#include "Norv/Vorerev/App/Services/Updates/IUpdateBackgroundChecker.h"
#include "Norv/Vorerev/App/UiPost.h"
#include "Norv/Vorerev/App/ViewModels/IScreenSettings.h"
#include "Norv/Vorerev/App/ViewModels/ScreenModelBase.h"
#include "Norv/Vorerev/App/ViewModels/ShellViewModel.h"
#include "Norv/Vorerev/App/ViewModels/Startup/AppStartupOrchestrator.h"
#include "Norv/Vorerev/App/ViewModels/Startup/IScreenPresenter.h"
#include "Norv/Vorerev/App/ViewModels/Startup/StartupStatusViewModel.h"
#include "Norv/Vorerev/Auth/ShellSession.h"

#include <QCoro/QCoroTask>

#include <atomic>
#include <memory>
#include <stop_token>

namespace Norv::Vorerev::App::ViewModels {

// The main window's model: the one screen it shows, and the boot that leads from the start-up
// status through sign-in to the shell. The screen changes on the UI thread only; callers on
// other threads wait until it has.
class RootViewModel final : public ScreenModelBase, public Startup::IScreenPresenter {
    Q_OBJECT
    Q_PROPERTY(QObject* Settings READ Settings CONSTANT)
    Q_PROPERTY(QObject* CurrentViewModel READ CurrentViewModelObject NOTIFY CurrentViewModelChanged)

public:
    RootViewModel(std::shared_ptr<IScreenSettings> settings, std::shared_ptr<Startup::AppStartupOrchestrator> orchestrator,
                  std::shared_ptr<Startup::StartupStatusViewModel> statusVm, std::shared_ptr<IUiPost> ui,
                  std::shared_ptr<Norv::Base::ILogger> logger,
                  std::shared_ptr<Services::Updates::IUpdateBackgroundChecker> updateBackgroundChecker,
                  QObject* parent = nullptr);
    ~RootViewModel() override;

    QObject* Settings() const;
    QObject* CurrentViewModelObject() const { return m_current.get(); }
    std::shared_ptr<ScreenModelBase> CurrentViewModel() const { return m_current; }
    std::shared_ptr<Norv::Vorerev::Auth::ShellSession> ActiveSession() const { return m_activeSession; }

    // Runs the start-up and acts on its outcome; every failure is handled inside.
    QCoro::Task<void> BootAsync();
    QCoro::Task<void> PresentAsync(std::shared_ptr<ScreenModelBase> screen, std::stop_token token) override;
    QCoro::Task<void> ShowStatusAsync(std::shared_ptr<ScreenModelBase> screen);
    // So far: keeps the session and shows a new shell for it (disposing a previous one).
    QCoro::Task<void> ActivateSessionAsync(std::shared_ptr<Norv::Vorerev::Auth::ShellSession> session);

signals:
    void CurrentViewModelChanged();

private:
    void SetCurrent(std::shared_ptr<ScreenModelBase> screen);
    void ShowOnUiThread(std::shared_ptr<ScreenModelBase> screen);
    QCoro::Task<void> DisposeAsyncCore() override;

    std::shared_ptr<IScreenSettings> m_settings;
    std::shared_ptr<Startup::AppStartupOrchestrator> m_orchestrator;
    std::shared_ptr<Startup::StartupStatusViewModel> m_statusVm;
    std::shared_ptr<IUiPost> m_ui;
    std::shared_ptr<Norv::Base::ILogger> m_logger;
    std::shared_ptr<Services::Updates::IUpdateBackgroundChecker> m_updateBackgroundChecker;
    std::atomic<bool> m_updateCheckerStarted{false};
    std::shared_ptr<ScreenModelBase> m_current;
    std::shared_ptr<Norv::Vorerev::Auth::ShellSession> m_activeSession;
};

} // namespace Norv::Vorerev::App::ViewModels
