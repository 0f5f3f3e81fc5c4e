#include "Norv/Vorerev/App/ViewModels/RootViewModel.h"

#include "Norv/Base/Completion.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Core/StateSchemaTooNewException.h"

#include <QPointer>

namespace Norv::Vorerev::App::ViewModels {

namespace {

using Norv::Base::EventId;

QString MessageOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown failure.");
    }
}

} // namespace

RootViewModel::RootViewModel(std::shared_ptr<IScreenSettings> settings,
                             std::shared_ptr<Startup::AppStartupOrchestrator> orchestrator,
                             std::shared_ptr<Startup::StartupStatusViewModel> statusVm, std::shared_ptr<IUiPost> ui,
                             std::shared_ptr<Norv::Base::ILogger> logger,
                             std::shared_ptr<Services::Updates::IUpdateBackgroundChecker> updateBackgroundChecker,
                             QObject* parent)
    : ScreenModelBase(parent), m_settings(std::move(settings)), m_orchestrator(std::move(orchestrator)),
      m_statusVm(std::move(statusVm)), m_ui(std::move(ui)), m_logger(std::move(logger)),
      m_updateBackgroundChecker(std::move(updateBackgroundChecker)) {
    if (!m_orchestrator) throw Norv::Base::ArgumentNullException("orchestrator");
    if (!m_statusVm) throw Norv::Base::ArgumentNullException("statusVm");
    if (!m_ui) throw Norv::Base::ArgumentNullException("ui");
    m_statusVm->SetStatus(QStringLiteral("StartupHeadingStarting"), QStringLiteral("StartupDetailStarting"), false);
    m_current = m_statusVm;
}

RootViewModel::~RootViewModel() = default;

QObject* RootViewModel::Settings() const {
    return m_settings ? m_settings->SettingsObject() : nullptr;
}

void RootViewModel::SetCurrent(std::shared_ptr<ScreenModelBase> screen) {
    if (m_current == screen) {
        return;
    }
    OnPropertyChanging(QStringLiteral("CurrentViewModel"));
    m_current = std::move(screen);
    OnPropertyChanged(QStringLiteral("CurrentViewModel"));
}

void RootViewModel::ShowOnUiThread(std::shared_ptr<ScreenModelBase> screen) {
    if (m_ui->IsUiThread()) {
        SetCurrent(std::move(screen));
        return;
    }
    // Off the UI thread: queue the switch and wait for it, so the caller goes on only once the
    // screen is shown.
    auto done = std::make_shared<Norv::Base::Completion<void>>();
    m_ui->Post([self = QPointer<RootViewModel>(this), screen = std::move(screen), done] {
        if (self) {
            self->SetCurrent(screen);
        }
        done->TrySetResult();
    });
    done->Wait();
}

QCoro::Task<void> RootViewModel::PresentAsync(std::shared_ptr<ScreenModelBase> screen, std::stop_token) {
    ShowOnUiThread(std::move(screen));
    co_return;
}

QCoro::Task<void> RootViewModel::ShowStatusAsync(std::shared_ptr<ScreenModelBase> screen) {
    ShowOnUiThread(std::move(screen));
    co_return;
}

QCoro::Task<void> RootViewModel::ActivateSessionAsync(std::shared_ptr<Norv::Vorerev::Auth::ShellSession> session) {
    if (!session) {
        throw Norv::Base::ArgumentNullException("session");
    }
    if (m_activeSession) {
        co_await m_activeSession->DisposeAsync();
    }
    if (auto previous = std::dynamic_pointer_cast<ShellViewModel>(m_current)) {
        co_await previous->DisposeAsync();
    }
    m_activeSession = session;
    auto shell = std::make_shared<ShellViewModel>(session, m_settings);
    ShowOnUiThread(shell);
    if (m_logger) {
        m_logger->LogInformation(EventId{}, "ActivateSession: ShellViewModel active.");
    }
}

QCoro::Task<void> RootViewModel::BootAsync() {
    std::exception_ptr failure;
    bool schemaTooNew = false;
    try {
        const std::stop_token lifetime = LifetimeToken();
        // Once per process: a boot after a sign-out must not add another update loop.
        if (m_updateBackgroundChecker && !m_updateCheckerStarted.exchange(true)) {
            m_updateBackgroundChecker->Start(lifetime);
        }
        auto run = m_orchestrator->RunAsync(this, lifetime);
        Startup::AppStartupResult result = co_await std::move(run);
        if (result.Outcome == Startup::AppStartupOutcome::Online && result.Session) {
            auto activate = ActivateSessionAsync(result.Session);
            co_await std::move(activate);
        } else if (result.Outcome != Startup::AppStartupOutcome::Locked) {
            auto show = ShowStatusAsync(m_statusVm);
            co_await std::move(show);
        }
        // Locked: the sign-in screen with its required-update prompt stays; only it can install.
    } catch (const Norv::Base::OperationCanceledException&) {
        co_return;
    } catch (const Norv::Vorerev::Core::StateSchemaTooNewException&) {
        failure = std::current_exception();
        schemaTooNew = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return;
    }
    if (IsDisposed()) {
        co_return;
    }
    if (schemaTooNew) {
        if (m_logger) {
            m_logger->LogError(EventId{}, failure,
                               "state.db schema is newer than this build; ledger preserved, app must be updated.");
        }
        m_statusVm->SetStatus(QStringLiteral("StartupHeadingUpdateRequired"), QStringLiteral("StartupDetailSchemaTooNew"),
                              true);
    } else {
        if (m_logger) {
            m_logger->LogError(EventId{}, failure, "RootViewModel.BootAsync crashed.");
        }
        m_statusVm->SetFailure(QStringLiteral("StartupHeadingStartupFailed"), MessageOf(failure), true);
    }
    ShowOnUiThread(m_statusVm);
}

QCoro::Task<void> RootViewModel::DisposeAsyncCore() {
    if (m_activeSession) {
        co_await m_activeSession->DisposeAsync();
    }
}

} // namespace Norv::Vorerev::App::ViewModels
