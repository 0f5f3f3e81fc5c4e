#include "GalleryDevTools.h"

#include "FoundationQmlHost.h"
#include "GalleryNoServices.h"
#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Testing/StrategyTabStandIns.h"
#include "Norv/Testing/ToastServiceStandIn.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/DevTools/DevToolsViewModel.h"
#include "Norv/Vorerev/App/DevTools/SandboxViewModel.h"
#include "Norv/Vorerev/App/DevTools/StrategiesPreviewViewModel.h"
#include "InstanceTestSupport.h"
#include "Norv/Vorerev/App/ViewModels/AppSettingsScreenSettings.h"

#include <QQmlEngine>

namespace {

namespace DevTools = Norv::Vorerev::App::DevTools;
namespace Vm = Norv::Vorerev::App::ViewModels;
using namespace GalleryNoServices;

// CheckForUpdate answers at once with nullopt, meaning no update, and Download returns without
// ever calling its progress callback.
class NoUpdates final : public Norv::Vorerev::App::Services::Updates::IAppUpdateService {
public:
    std::optional<Norv::Vorerev::App::Services::Updates::AppUpdateInfo> CheckForUpdate(std::stop_token) override {
        return std::nullopt;
    }
    void Download(const ProgressCallback&, std::stop_token) override {}
    void ApplyAndRestart() override {}
};

// Accepts each developer action and drops it, so the sample instances keep the states that
// strategiesPreview gave them.
class NoStrategyDevTools final : public DevTools::IStrategyDevTools {
public:
    void ApplyStatus(const QString&, Norv::Vorerev::Engine::StrategyInstanceStatus) override {}
    void StopInstance(const QString&) override {}
    void CreateFakeInstance(const QString&, const QString&) override {}
};

// Has no window to offer, so whoever asks must cope with null.
class NoMainWindow final : public Norv::Vorerev::App::IMainWindowProvider {
public:
    QWindow* MainWindow() const override { return nullptr; }
};

} // namespace

GalleryDevTools::GalleryDevTools(QQmlEngine* engine) : m_toasts(std::make_shared<Norv::Testing::ToastServiceStandIn>()) {
    // Relies on the gallery's main having run FoundationQmlHost::Install on this same engine
    // before a page first uses the singleton.
    auto* settings = Norv::Vorerev::App::FoundationQmlHost::InstalledSettings(engine);
    // The gallery's main owns the settings object for the whole run.
    std::shared_ptr<Norv::Vorerev::App::AppSettingsViewModel> borrowed(settings, [](auto*) {});
    // The empty deleter above keeps the shared pointer from deleting an object it does not own.
    // This holds as long as settings outlives this object: main declares it before the view, so
    // the engine goes first.
    m_settings = std::make_shared<Vm::AppSettingsScreenSettings>(borrowed);
    m_appSettings = settings;
    QQmlEngine::setObjectOwnership(m_toasts.get(), QQmlEngine::CppOwnership);
}

GalleryDevTools::~GalleryDevTools() = default;

QObject* GalleryDevTools::Toasts() const {
    return m_toasts.get();
}

QObject* GalleryDevTools::sandbox() {
    auto model = std::make_shared<DevTools::SandboxViewModel>(
        m_toasts, std::make_shared<NoBundles>(), std::make_shared<NoUpdates>(), std::make_shared<NoSavePicker>(),
        std::make_shared<NoMainWindow>(),
        std::make_shared<Norv::Base::ManualTimeProvider>(Norv::Base::Instant::FromUtc(2026, 3, 1)));
    // QML takes ownership of a parentless object returned by an invokable unless told otherwise;
    // its garbage collector would then delete a model that m_models still holds.
    QQmlEngine::setObjectOwnership(model.get(), QQmlEngine::CppOwnership);
    m_models.push_back(model);
    return model.get();
}

QObject* GalleryDevTools::devTools(int sceneIndex) {
    auto clock = std::make_shared<Norv::Base::ManualTimeProvider>(Norv::Base::Instant::FromUtc(2026, 3, 1));
    auto ui = std::make_shared<Norv::Vorerev::App::QtUiPost>();
    // The local copy lets the login factory below capture the shared pointer by value instead of
    // this, so the factory stays usable after this method returns.
    auto settings = m_settings;
    auto model = std::make_shared<DevTools::DevToolsViewModel>(
        [clock, settings, ui] {
            return std::make_shared<Vm::Login::DeviceLoginViewModel>(
                std::make_shared<NoDeviceLogin>(), std::make_shared<NoLauncher>(), std::make_shared<NoClipboard>(),
                clock, settings, nullptr, nullptr, nullptr, ui);
        },
        m_settings, clock, ui);
    // An index outside the list leaves the model on whatever scene it starts with; with ten
    // scenes, both -1 and 10 do so.
    if (sceneIndex >= 0 && sceneIndex < static_cast<int>(model->Scenes().size())) {
        model->SetSelectedScene(model->Scenes()[static_cast<std::size_t>(sceneIndex)]);
    }
    QQmlEngine::setObjectOwnership(model.get(), QQmlEngine::CppOwnership);
    m_models.push_back(model);
    return model.get();
}

QObject* GalleryDevTools::strategiesPreview() {
    namespace Svc = Norv::Vorerev::App::Services;
    auto instances = std::make_shared<Norv::Testing::ListedInstances>();
    const auto add = [&instances](const char* id, const char* label, Svc::StrategyInstanceState state) {
        auto* row = new Svc::StrategyInstanceItem(instances.get());
        row->SetId(QString::fromLatin1(id));
        row->SetTypeCode(QStringLiteral("multi_account_hedge_arbitrage"));
        row->SetLabel(QString::fromLatin1(label));
        row->SetSymbol(QStringLiteral("XAUUSD"));
        row->SetStartedAtUtc(Norv::Base::Instant::FromUtc(2026, 3, 1, 8));
        row->SetState(state);
        instances->Instances()->Append(row);
    };
    add("INST-0412", "Gold pair", Svc::StrategyInstanceState::Hedging);
    add("INST-0413", "Gold pair", Svc::StrategyInstanceState::Waiting);
    // One hour after the 08:00 start given to both rows, so a running time worked out from this
    // clock is one hour.
    auto clock = std::make_shared<Norv::Base::ManualTimeProvider>(Norv::Base::Instant::FromUtc(2026, 3, 1, 9));
    auto index = std::make_shared<Vm::Strategies::StrategiesIndexViewModel>(
        m_appSettings, Vm::Strategies::StrategiesIndexViewModel::Dependencies{
                           std::make_shared<Norv::Testing::Instance::ScriptedSession>(), instances,
                           std::make_shared<Norv::Testing::NoResume>(),
                           std::make_shared<Norv::Testing::NoEnd>(), clock,
                           std::make_shared<Norv::Vorerev::App::QtUiPost>(), m_toasts, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
    auto model = std::make_shared<DevTools::StrategiesPreviewViewModel>(index, std::make_shared<NoStrategyDevTools>());
    QQmlEngine::setObjectOwnership(index.get(), QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(model.get(), QQmlEngine::CppOwnership);
    // The rows were built with a pointer to this list, so it is kept too. A shared_ptr<void> still
    // runs the deleter of the original type.
    m_keep.push_back(instances);
    m_models.push_back(model);
    return model.get();
}

namespace {

void RegisterGalleryDevTools() {
    // The engine owns what the factory returns and deletes it on shutdown, which also releases the
    // stored models.
    qmlRegisterSingletonType<GalleryDevTools>("Norv.Gallery", 1, 0, "GalleryDevTools",
        [](QQmlEngine* engine, QJSEngine*) -> QObject* { return new GalleryDevTools(engine); });
}

} // namespace

// The hook runs while the application object is being constructed, so the type is known before
// main loads a page.
Q_COREAPP_STARTUP_FUNCTION(RegisterGalleryDevTools)
