/*
 * Offers ten canned startup and login scenes and shows one at a time, each built on demand as a
 * real view model put into a fixed state. Choosing a scene runs its builder, and the result passes
 * through SetContent to Store, which swaps it in and retires the model it replaces. m_contentOwned
 * travels with m_content and decides whether this class disposes the content; an object set from
 * markup is only shown. DisposeAsyncCore disposes the last owned content.
 */
#include "Norv/Vorerev/App/DevTools/DevToolsViewModel.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/App/ViewModels/Startup/StartupStatusViewModel.h"

#include <QMetaObject>

namespace Norv::Vorerev::App::DevTools {

namespace {

using ViewModels::Login::DeviceLoginViewModel;
using ViewModels::Startup::StartupStatusViewModel;
using Phase = Norv::Vorerev::Auth::Identity::DeviceLoginPhase;

// Tests the value with !, so an empty factory throws here, at construction, and not later when a
// login scene is built.
template<class T>
T RequiredValue(T value, const char* name) {
    if (!value) {
        throw Norv::Base::ArgumentNullException(name);
    }
    return value;
}

// The model is released once its disposal has run and the events queued before it (the
// view that showed it going away) have been handled.
QCoro::Task<void> DisposeThenRelease(std::shared_ptr<ViewModelBase> model, QObject* context) {
    // Retire drops the task, so nobody would see a failure; it is swallowed, and the release below
    // still happens.
    try {
        co_await model->DisposeAsync();
    } catch (...) {
    }
    if (context != nullptr) {
        // The lambda does nothing but hold the model. The reference is dropped once the event loop
        // has handled the queued call, after the events posted to this thread earlier.
        QMetaObject::invokeMethod(context, [keep = std::move(model)] {}, Qt::QueuedConnection);
    }
}

} // namespace

// The same code is part of the approve address below; change both together, or the shown code and
// the QR image disagree.
const QString DevToolsViewModel::MockPairingCode = QStringLiteral("QOLMAZ");
const QString DevToolsViewModel::MockApproveUrl = QStringLiteral("http://127.0.0.1:3000/device/auth?code=QOLMAZ");

DevToolsViewModel::DevToolsViewModel(LoginFactory loginVmFactory, std::shared_ptr<ViewModels::IScreenSettings> settings,
                                     std::shared_ptr<Norv::Base::ITimeProvider> timeProvider,
                                     std::shared_ptr<IUiPost> ui, QObject* parent)
    : ViewModelBase(parent),
      m_loginVmFactory(RequiredValue(std::move(loginVmFactory), "loginVmFactory")),
      m_settings(Norv::Base::Required(std::move(settings), "settings")),
      m_timeProvider(Norv::Base::Required(std::move(timeProvider), "timeProvider")),
      m_ui(Norv::Base::Required(std::move(ui), "ui")) {
    const QString startup = QStringLiteral("startup");
    const QString login = QStringLiteral("login");
    // Labels are read as UTF-8 for the Chinese text. Each builder captures this, so a copy of a
    // scene must not be built after the view model is gone.
    auto scene = [this](const char* cn, const char* en, const QString& group,
                        std::shared_ptr<QObject> (DevToolsViewModel::*build)() const) {
        return DevToolsScene(QString::fromUtf8(cn), QString::fromUtf8(en), group, [this, build] { return (this->*build)(); });
    };
    std::vector<DevToolsScene> scenes{
        scene("启动 · 正在校验", "Startup · Starting", startup, &DevToolsViewModel::BuildStartupStarting),
        scene("启动 · 加载账户", "Startup · Loading account", startup, &DevToolsViewModel::BuildStartupLoading),
        scene("启动 · 必须升级（兜底）", "Startup · Force update (fallback)", startup,
              &DevToolsViewModel::BuildStartupForceUpdateFallback),
        scene("启动 · 必须升级（服务端）", "Startup · Force update (server notes)", startup,
              &DevToolsViewModel::BuildStartupForceUpdateNotes),
        scene("启动 · 启动失败", "Startup · Startup failed", startup, &DevToolsViewModel::BuildStartupFailed),
        scene("登录 · 生成凭证", "Login · Initializing", login, &DevToolsViewModel::BuildLoginInitializing),
        scene("登录 · 等待签名", "Login · Waiting for approval", login, &DevToolsViewModel::BuildLoginWaiting),
        scene("登录 · 凭证刷新中", "Login · Refreshing after expiry", login, &DevToolsViewModel::BuildLoginRefreshing),
        scene("登录 · 已取消", "Login · Cancelled", login, &DevToolsViewModel::BuildLoginCancelled),
        scene("登录 · 授权失败", "Login · Failed", login, &DevToolsViewModel::BuildLoginFailed),
    };
    m_sceneList = new DevToolsSceneList(std::move(scenes), this);
    // Builds the first scene's content right away, which works only because the services were
    // stored in the initializer list.
    SetSelectedScene(m_sceneList->At(0));
}

DevToolsViewModel::~DevToolsViewModel() = default;

QVariant DevToolsViewModel::SelectedSceneValue() const {
    return m_selectedScene ? QVariant::fromValue(*m_selectedScene) : QVariant();
}

// Anything but an exact DevToolsScene, an empty variant included, clears the selection and with it
// the content.
void DevToolsViewModel::SetSelectedSceneValue(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<DevToolsScene>()) {
        SetSelectedScene(*static_cast<const DevToolsScene*>(value.constData()));
    } else {
        SetSelectedScene(std::nullopt);
    }
}

void DevToolsViewModel::SetSelectedScene(std::optional<DevToolsScene> scene) {
    // Picking the scene already shown does not rebuild it, so its model keeps its current state.
    if (m_selectedScene == scene) {
        return;
    }
    OnPropertyChanging(QStringLiteral("SelectedScene"));
    m_selectedScene = std::move(scene);
    // Replaced before SelectedScene is announced, so a handler of that change already finds the
    // new content.
    SetContent(m_selectedScene ? m_selectedScene->Build() : nullptr);
    OnPropertyChanged(QStringLiteral("SelectedScene"));
}

void DevToolsViewModel::SetContent(std::shared_ptr<QObject> content) {
    Store(std::move(content), true);
}

// A shared_ptr with an empty owner carries the pointer without counting references, so the caller
// must keep the object alive while it is shown. Passing false keeps Store from retiring it later.
void DevToolsViewModel::SetContentObject(QObject* content) {
    // Markup's object is shown but not owned: it is neither kept alive nor disposed here.
    Store(content ? std::shared_ptr<QObject>(std::shared_ptr<QObject>(), content) : nullptr, false);
}

void DevToolsViewModel::Store(std::shared_ptr<QObject> content, bool owned) {
    // Compares addresses. Setting the same object again changes nothing, not even who owns it.
    if (m_content.get() == content.get()) {
        return;
    }
    OnPropertyChanging(QStringLiteral("Content"));
    std::shared_ptr<QObject> previous = std::exchange(m_content, std::move(content));
    // Null content is never marked as owned, so there is nothing to retire after it.
    const bool previousOwned = std::exchange(m_contentOwned, owned && m_content != nullptr);
    OnPropertyChanged(QStringLiteral("Content"));
    // Retired only after the change is announced, so bound views have moved to the new content
    // before the old model is disposed.
    if (previousOwned) {
        Retire(std::move(previous));
    }
}

// Only a ViewModelBase needs disposal; another kind of object is simply released when the last
// reference goes.
void DevToolsViewModel::Retire(std::shared_ptr<QObject> model) {
    if (!model) {
        return;
    }
    if (auto viewModel = std::dynamic_pointer_cast<ViewModelBase>(model)) {
        // The task may be dropped because the coroutine holds its own reference to the model.
        auto disposing = DisposeThenRelease(std::move(viewModel), this);
        (void)disposing;
    }
}

// Both fields are emptied before the wait, so a second pass finds nothing to dispose. No change of
// Content is announced.
QCoro::Task<void> DevToolsViewModel::DisposeAsyncCore() {
    std::shared_ptr<QObject> last = std::exchange(m_content, nullptr);
    if (!std::exchange(m_contentOwned, false)) {
        co_return;
    }
    if (auto viewModel = std::dynamic_pointer_cast<ViewModelBase>(last)) {
        // Awaited, unlike in Retire, so this disposal ends only after the content's own.
        co_await viewModel->DisposeAsync();
    }
}

std::shared_ptr<QObject> DevToolsViewModel::Status(const char* heading, const char* detail, bool locked) const {
    auto model = std::make_shared<StartupStatusViewModel>(m_settings, m_ui, m_timeProvider);
    model->SetStatus(QString::fromLatin1(heading), QString::fromLatin1(detail), locked);
    return model;
}

// The detail arrives as a QString, since it may hold Chinese text that fromLatin1 would garble;
// the headings are plain ASCII.
std::shared_ptr<QObject> DevToolsViewModel::Failure(const char* heading, const QString& detail, bool locked) const {
    auto model = std::make_shared<StartupStatusViewModel>(m_settings, m_ui, m_timeProvider);
    model->SetFailure(QString::fromLatin1(heading), detail, locked);
    return model;
}

std::shared_ptr<QObject> DevToolsViewModel::BuildStartupStarting() const {
    return Status("StartupHeadingStarting", "StartupDetailStarting", false);
}

std::shared_ptr<QObject> DevToolsViewModel::BuildStartupLoading() const {
    return Status("StartupHeadingLoadingAccount", "StartupDetailLoadingAccount", false);
}

std::shared_ptr<QObject> DevToolsViewModel::BuildStartupForceUpdateFallback() const {
    return Status("StartupHeadingUpdateRequired", "StartupDetailUpdateRequiredFallback", true);
}

// Differs from the fallback scene in its detail: a text written here in place of the
// StartupDetailUpdateRequiredFallback name.
std::shared_ptr<QObject> DevToolsViewModel::BuildStartupForceUpdateNotes() const {
    // A literal detail: it keeps the language of the moment it was built.
    const QString note = m_settings->Language() == ViewModels::IScreenSettings::SimplifiedChinese
                             ? QString::fromUtf8("v0.2.0 增加了 PingFang/Inter 字体回退，修复了 macOS 启动崩溃；建议升级。")
                             : QStringLiteral("v0.2.0 ships a PingFang/Inter font fallback and fixes the macOS startup "
                                              "crash. Upgrade strongly recommended.");
    return Failure("StartupHeadingUpdateRequired", note, true);
}

std::shared_ptr<QObject> DevToolsViewModel::BuildStartupFailed() const {
    return Failure("StartupHeadingStartupFailed",
                   QStringLiteral("Norv.Vorerev.Auth.Http.HttpRequestException: Connection refused (127.0.0.1:8081)"),
                   true);
}

// No pairing data is set, so the model keeps what the factory gave it.
std::shared_ptr<QObject> DevToolsViewModel::BuildLoginInitializing() const {
    auto vm = m_loginVmFactory();
    vm->SetPhase(Phase::Initializing);
    return vm;
}

std::shared_ptr<QObject> DevToolsViewModel::BuildLoginWaiting() const {
    auto vm = m_loginVmFactory();
    ApplyMockPairingContext(*vm);
    vm->SetPhase(Phase::WaitingForApproval);
    return vm;
}

std::shared_ptr<QObject> DevToolsViewModel::BuildLoginRefreshing() const {
    auto vm = m_loginVmFactory();
    ApplyMockPairingContext(*vm);
    // A refresh after expiry is two settings together, the Expired phase and the refreshing flag,
    // with the earlier pairing data still in place.
    vm->SetPhase(Phase::Expired);
    vm->SetIsRefreshing(true);
    return vm;
}

std::shared_ptr<QObject> DevToolsViewModel::BuildLoginCancelled() const {
    auto vm = m_loginVmFactory();
    vm->SetPhase(Phase::Cancelled);
    vm->SetDetailsMessage(QStringLiteral("User cancelled."));
    return vm;
}

std::shared_ptr<QObject> DevToolsViewModel::BuildLoginFailed() const {
    auto vm = m_loginVmFactory();
    vm->SetPhase(Phase::Failed);
    vm->SetDetailsMessage(QStringLiteral("Norv.Vorerev.Auth.Http.AuthSessionException: pairing.refused (HTTP 409)"));
    return vm;
}

// The expiry and the seconds left come from the same MockSecondsLeft, so they agree at the moment
// of building. The clock is the injected one, so a substituted time provider fixes the expiry too.
void DevToolsViewModel::ApplyMockPairingContext(DeviceLoginViewModel& vm) const {
    const auto expiry = m_timeProvider->GetUtcNow() + Norv::Base::TimeSpan::FromSeconds(MockSecondsLeft);
    vm.SetPairingCode(MockPairingCode);
    vm.SetApproveUrl(MockApproveUrl);
    vm.SetExpiresAt(expiry);
    vm.SetRemainingSeconds(MockSecondsLeft);
    // Made from the same address as SetApproveUrl, so image and text lead to one place.
    vm.SetQrCodeImage(DeviceLoginViewModel::TryGenerateQr(MockApproveUrl));
}

} // namespace Norv::Vorerev::App::DevTools
