/*
 * Builds view models in a chosen state and hands them to QML as plain QObject pointers. A startup
 * hook registers the singleton type, and its constructor wraps the settings object already
 * installed on the engine. Each invokable then creates a new model, puts it into the asked state,
 * stores it in m_models and returns it. The models share those settings and one manual clock that
 * nothing here advances. Repeated calls add further models, which stay alive at least as long as
 * the singleton.
 */
#include "GalleryScreens.h"

#include "GalleryNoServices.h"

#include "FoundationQmlHost.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/ViewModels/AppSettingsScreenSettings.h"
#include "Norv/Vorerev/App/ViewModels/Dialogs/SupportFeedbackViewModel.h"
#include "Norv/Vorerev/App/ViewModels/Login/DeviceLoginViewModel.h"
#include "Norv/Vorerev/App/ViewModels/Startup/StartupStatusViewModel.h"

#include <QQmlEngine>

namespace {

namespace Vm = Norv::Vorerev::App::ViewModels;
using namespace GalleryNoServices;

} // namespace

GalleryScreens::GalleryScreens(QQmlEngine* engine)
    : m_clock(std::make_shared<Norv::Base::ManualTimeProvider>(Norv::Base::Instant::FromUtc(2026, 3, 1))) {
    // The settings have to be installed on this engine before QML first uses the singleton,
    // because supportFeedback calls through this pointer.
    auto* settings = Norv::Vorerev::App::FoundationQmlHost::InstalledSettings(engine);
    // The gallery's main owns the settings object for the whole run.
    std::shared_ptr<Norv::Vorerev::App::AppSettingsViewModel> borrowed(settings, [](auto*) {});
    // Copies of borrowed share a deleter that does nothing, so the last one to go leaves the
    // settings object alone. In return that object must outlive this singleton and its models.
    m_settings = std::make_shared<Vm::AppSettingsScreenSettings>(borrowed);
    m_appSettings = borrowed;
}

GalleryScreens::~GalleryScreens() = default;

QObject* GalleryScreens::status(const QString& headingKey, const QString& detailKey, bool locked) {
    auto model = std::make_shared<Vm::Startup::StartupStatusViewModel>(
        m_settings, std::make_shared<Norv::Vorerev::App::QtUiPost>(), m_clock);
    model->SetStatus(headingKey, detailKey, locked);
    // A parentless QObject returned from an invokable would otherwise belong to the QML engine,
    // whose garbage collector could delete it while m_models still holds it, ending in a second
    // delete.
    QQmlEngine::setObjectOwnership(model.get(), QQmlEngine::CppOwnership);
    m_models.push_back(model);
    return model.get();
}

QObject* GalleryScreens::signIn(const QString& pairingCode, const QString& approveUrl, int remainingSeconds,
                                int updateState, const QString& latestVersion) {
    auto model = std::make_shared<Vm::Login::DeviceLoginViewModel>(
        std::make_shared<NoDeviceLogin>(), std::make_shared<NoLauncher>(), std::make_shared<NoClipboard>(), m_clock,
        m_settings, nullptr, nullptr, nullptr, std::make_shared<Norv::Vorerev::App::QtUiPost>());
    model->ApplyPreviewState(pairingCode, approveUrl, remainingSeconds);
    model->SetLatestVersion(latestVersion);
    // QML passes a plain int and the cast checks no range, so the page has to send a number that
    // UpdateCheckState defines.
    model->SetUpdateCheckValue(static_cast<Vm::Login::UpdateCheckState>(updateState));
    QQmlEngine::setObjectOwnership(model.get(), QQmlEngine::CppOwnership);
    m_models.push_back(model);
    return model.get();
}

QObject* GalleryScreens::supportFeedback(int stage, bool sendAvailable) {
    using Vm::Dialogs::SupportFeedbackStage;
    // The list of upload channels is empty even when sendAvailable is true, so the flag changes
    // what the model shows without giving it a channel to send through.
    auto model = std::make_shared<Vm::Dialogs::SupportFeedbackViewModel>(
        std::make_shared<NoBundles>(), std::vector<std::shared_ptr<Norv::Vorerev::App::Services::Diagnostics::IDiagnosticUploadChannel>>{},
        sendAvailable, m_appSettings, std::make_shared<NoClipboard>(), m_clock, nullptr, std::make_shared<NoSavePicker>(),
        std::make_shared<NoFolderOpener>(), std::make_shared<Norv::Vorerev::App::QtUiPost>());
    // Sample text for the Saved and Failed stages; this code neither creates nor opens the file.
    const QString path = QStringLiteral("/home/user/.cache/Norv/vorerev/support/norv-report-20260301-0930-"
                                        "3f2c9a1e7b5d4c60a8e1f0b2c3d4e5f6.zip");
    // Compose is the state of a freshly built model and needs no preview call. A number that
    // matches no case also leaves the model as built.
    switch (static_cast<SupportFeedbackStage>(stage)) {
    case SupportFeedbackStage::Compose:
        break;
    case SupportFeedbackStage::Working:
        // Each previewed stage fills one of the three optional arguments: Working the first, Sent
        // the second, Saved and Failed the third.
        model->ApplyPreviewState(SupportFeedbackStage::Working, m_appSettings->Translate(QStringLiteral("SupportFeedbackWorkingSend")),
                                 std::nullopt, std::nullopt);
        break;
    case SupportFeedbackStage::Sent:
        model->ApplyPreviewState(SupportFeedbackStage::Sent, std::nullopt, QStringLiteral("8c1d2e3f4a5b6c7d8e9f0a1b2c3d4e5f"),
                                 std::nullopt);
        break;
    case SupportFeedbackStage::Saved:
    case SupportFeedbackStage::Failed:
        model->ApplyPreviewState(static_cast<SupportFeedbackStage>(stage), std::nullopt, std::nullopt, path);
        break;
    }
    QQmlEngine::setObjectOwnership(model.get(), QQmlEngine::CppOwnership);
    m_models.push_back(model);
    return model.get();
}

namespace {

void RegisterGalleryScreens() {
    // Qt runs this factory when an engine first needs the singleton, and that engine then owns the
    // returned object, so the plain new is not a leak.
    qmlRegisterSingletonType<GalleryScreens>("Norv.Gallery", 1, 0, "GalleryScreens",
        [](QQmlEngine* engine, QJSEngine*) -> QObject* { return new GalleryScreens(engine); });
}

} // namespace

// Runs when the QCoreApplication is constructed, so the type is known before an engine created
// after it loads a page that imports Norv.Gallery.
Q_COREAPP_STARTUP_FUNCTION(RegisterGalleryScreens)
