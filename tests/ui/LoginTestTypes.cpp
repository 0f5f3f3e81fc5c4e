#include "LoginTestTypes.h"

#include "FoundationQmlHost.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/ViewModels/AppSettingsScreenSettings.h"

#include <QPointer>
#include <QQmlEngine>

namespace Norv::Testing {

namespace {

namespace Auth = Norv::Vorerev::Auth;
namespace Vm = Norv::Vorerev::App::ViewModels;

// Neither method is a coroutine, as there is no co_await or co_return in them, so the exception
// hits the caller directly instead of travelling in a returned task.
class SilentDeviceLogin final : public Auth::Identity::IDeviceLoginService {
public:
    QCoro::Task<Auth::Identity::DeviceLoginContext> CreateAsync(std::stop_token) override {
        throw Norv::Base::InvalidOperationException("The screen tests never start a pairing.");
    }
    QCoro::Task<Auth::Identity::TokenSet> WaitForApprovalAsync(std::optional<Auth::Identity::DeviceLoginContext>,
                                                               std::shared_ptr<Auth::Identity::IDeviceLoginProgress>,
                                                               std::stop_token) override {
        throw Norv::Base::InvalidOperationException("The screen tests never start a pairing.");
    }
};

class RecordingLauncher final : public Norv::Vorerev::App::Services::IExternalUriLauncher {
public:
    explicit RecordingLauncher(LoginScenes* scenes) : m_scenes(scenes) {}
    QCoro::Task<void> OpenAsync(QString address, std::stop_token) override {
        if (m_scenes) {
            m_scenes->RecordLaunch(address);
        }
        co_return;
    }

private:
    // Turns null once the scenes object is destroyed, so a launcher that outlives it records
    // nothing.
    QPointer<LoginScenes> m_scenes;
};

class RecordingClipboard final : public Norv::Vorerev::App::Services::IClipboardService {
public:
    explicit RecordingClipboard(LoginScenes* scenes) : m_scenes(scenes) {}
    QCoro::Task<void> SetTextAsync(QString text, std::stop_token) override {
        if (m_scenes) {
            m_scenes->RecordCopy(text);
        }
        co_return;
    }

private:
    QPointer<LoginScenes> m_scenes;
};

} // namespace

LoginScenes::LoginScenes(QQmlEngine* engine)
    : m_clock(std::make_shared<Norv::Base::ManualTimeProvider>(Norv::Base::Instant::FromUtc(2026, 3, 1))) {
    // The harness owns the settings object for the whole run.
    auto* settings = Norv::Vorerev::App::FoundationQmlHost::InstalledSettings(engine);
    // The empty deleter lets code that wants a shared_ptr hold the object without deleting it when
    // the last copy goes.
    std::shared_ptr<Norv::Vorerev::App::AppSettingsViewModel> borrowed(settings, [](auto*) {});
    m_settings = std::make_shared<Vm::AppSettingsScreenSettings>(borrowed);
}

LoginScenes::~LoginScenes() = default;

QObject* LoginScenes::status(const QString& headingKey, const QString& detailKey, bool locked) {
    auto model = std::make_shared<Vm::Startup::StartupStatusViewModel>(
        m_settings, std::make_shared<Norv::Vorerev::App::QtUiPost>(), m_clock);
    model->SetStatus(headingKey, detailKey, locked);
    // Without this, QML would own a parentless object returned from an invokable and could delete
    // it while m_models still holds it.
    QQmlEngine::setObjectOwnership(model.get(), QQmlEngine::CppOwnership);
    m_models.push_back(model);
    return model.get();
}

QObject* LoginScenes::signIn(const QString& pairingCode, const QString& approveUrl, int remainingSeconds) {
    auto model = std::make_shared<Vm::Login::DeviceLoginViewModel>(
        std::make_shared<SilentDeviceLogin>(), std::make_shared<RecordingLauncher>(this),
        std::make_shared<RecordingClipboard>(this), m_clock, m_settings, nullptr, nullptr, nullptr,
        std::make_shared<Norv::Vorerev::App::QtUiPost>());
    // An empty code leaves the model as constructed; otherwise the preview state takes the place
    // of a pairing, which SilentDeviceLogin refuses.
    if (!pairingCode.isEmpty()) {
        model->ApplyPreviewState(pairingCode, approveUrl, remainingSeconds);
    }
    QQmlEngine::setObjectOwnership(model.get(), QQmlEngine::CppOwnership);
    m_models.push_back(model);
    return model.get();
}

void LoginScenes::setUpdate(QObject* signInModel, int state, const QString& latestVersion) {
    // A null or foreign object fails the cast and is ignored. The version goes in first, so
    // whatever reacts to the new state already finds it.
    if (auto* model = qobject_cast<Vm::Login::DeviceLoginViewModel*>(signInModel)) {
        model->SetLatestVersion(latestVersion);
        model->SetUpdateCheckValue(static_cast<Vm::Login::UpdateCheckState>(state));
    }
}

void LoginScenes::setVisualPhase(QObject* signInModel, const QString& name) {
    if (auto* model = qobject_cast<Vm::Login::DeviceLoginViewModel*>(signInModel)) {
        model->SetVisualPhase(name);
    }
}

void LoginScenes::reset() {
    m_launched.clear();
    m_copied.clear();
    // Both lists share this signal, so it is sent once both are empty.
    emit recorded();
}

void LoginScenes::RecordLaunch(const QString& address) {
    m_launched << address;
    emit recorded();
}

void LoginScenes::RecordCopy(const QString& text) {
    m_copied << text;
    emit recorded();
}

} // namespace Norv::Testing

namespace {

void RegisterLoginScenes() {
    qmlRegisterSingletonType<Norv::Testing::LoginScenes>("Norv.Testing.Login", 1, 0, "LoginScenes",
        [](QQmlEngine* engine, QJSEngine*) -> QObject* { return new Norv::Testing::LoginScenes(engine); });
}

} // namespace

// Runs the registration when the QCoreApplication is constructed.
Q_COREAPP_STARTUP_FUNCTION(RegisterLoginScenes)
