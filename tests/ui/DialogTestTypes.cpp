/*
 * Builds support feedback view models on fake services for QML dialog tests and puts them into a
 * chosen stage. The models share the engine's settings, one manual clock and one save picker held
 * by the scenes object. A test first calls supportFeedback, then passes the returned model to
 * showStage.
 */
#include "DialogTestTypes.h"

#include "FoundationQmlHost.h"
#include "Norv/Vorerev/App/UiPost.h"
#include "Norv/Vorerev/App/ViewModels/Dialogs/SupportFeedbackViewModel.h"

#include <QQmlEngine>

namespace Norv::Testing {

namespace Dialogs = Norv::Vorerev::App::ViewModels::Dialogs;

DialogScenes::DialogScenes(QQmlEngine* engine)
    : m_clock(std::make_shared<Norv::Base::ManualTimeProvider>(Norv::Base::Instant::FromUtc(2026, 3, 1))),
      m_picker(std::make_shared<FakeSavePicker>()) {
    // The harness owns the settings object for the whole run.
    auto* settings = Norv::Vorerev::App::FoundationQmlHost::InstalledSettings(engine);
    // The empty deleter lets the models share the settings through a shared pointer without
    // deleting an object the harness owns.
    m_settings = std::shared_ptr<Norv::Vorerev::App::AppSettingsViewModel>(settings, [](auto*) {});
}

DialogScenes::~DialogScenes() = default;

QObject* DialogScenes::supportFeedback(bool sendAvailable) {
    auto model = std::make_shared<Dialogs::SupportFeedbackViewModel>(
        std::make_shared<FakeBundleService>(),
        std::vector<std::shared_ptr<Norv::Vorerev::App::Services::Diagnostics::IDiagnosticUploadChannel>>{
            std::make_shared<FakeUploadChannel>()},
        sendAvailable, m_settings, std::make_shared<FakeClipboard>(), m_clock, nullptr, m_picker,
        std::make_shared<FakeFolderOpener>(), std::make_shared<Norv::Vorerev::App::QtUiPost>());
    // A parentless object returned to QML would otherwise belong to the JavaScript engine, whose
    // garbage collector could delete it under the shared pointer.
    QQmlEngine::setObjectOwnership(model.get(), QQmlEngine::CppOwnership);
    m_models.push_back(model);
    return model.get();
}

void DialogScenes::showStage(QObject* model, int stage, const QString& status, const QString& externalId,
                             const QString& localPath) {
    // QML passes plain strings, so an empty one stands for an absent value.
    const auto orNone = [](const QString& text) { return text.isEmpty() ? std::nullopt : std::optional<QString>(text); };
    // Null or another type of object is ignored. The stage is cast without a range check, so pass
    // a number that SupportFeedbackStage defines.
    if (auto* feedback = qobject_cast<Dialogs::SupportFeedbackViewModel*>(model)) {
        feedback->ApplyPreviewState(static_cast<Dialogs::SupportFeedbackStage>(stage), orNone(status),
                                    orNone(externalId), orNone(localPath));
    }
}

} // namespace Norv::Testing

namespace {

void RegisterDialogScenes() {
    qmlRegisterSingletonType<Norv::Testing::DialogScenes>("Norv.Testing.Dialogs", 1, 0, "DialogScenes",
        [](QQmlEngine* engine, QJSEngine*) -> QObject* { return new Norv::Testing::DialogScenes(engine); });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(RegisterDialogScenes)
