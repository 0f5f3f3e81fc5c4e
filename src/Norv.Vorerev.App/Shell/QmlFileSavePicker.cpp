#include "Norv/Vorerev/App/Shell/QmlFileSavePicker.h"

#include "Norv/Base/Exceptions.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>
#include <QWindow>

#include <coroutine>
#include <utility>

namespace Norv::Vorerev::App::Shell {

namespace {

constexpr const char* PickerUrl = "qrc:/qt/qml/Norv/Vorerev/Shell/SaveFilePicker.qml";

// Waits for the picker's "finished(bool)" signal (declared in QML); resumes from the event loop.
class PickerOutcome final : public QObject {
    Q_OBJECT
public:
    struct Awaiter {
        PickerOutcome* Self;
        bool await_ready() const noexcept { return Self->m_done; }
        void await_suspend(std::coroutine_handle<> handle) const noexcept { Self->m_handle = handle; }
        bool await_resume() const noexcept { return Self->m_accepted; }
    };

    Awaiter Ended() { return Awaiter{this}; }

public slots:
    void Finish(bool accepted) {
        if (m_done) {
            return;
        }
        m_done = true;
        m_accepted = accepted;
        if (m_handle) {
            QMetaObject::invokeMethod(
                this, [handle = std::exchange(m_handle, {})] { handle.resume(); }, Qt::QueuedConnection);
        }
    }
    void Gone() { Finish(false); }

private:
    bool m_done = false;
    bool m_accepted = false;
    std::coroutine_handle<> m_handle;
};

// The window the picker belongs to: the main window, or the modal dialog open over it that asked
// for the picker. A picker drawn inside the main window (Qt Quick's own, where the desktop offers
// none) would sit behind that dialog's modality, out of the user's reach.
QWindow* PickerParent(QWindow* mainWindow) {
    QWindow* modal = QGuiApplication::modalWindow();
    for (QWindow* w = modal; w != nullptr; w = w->transientParent()) {
        if (w == mainWindow) {
            return modal;
        }
    }
    return mainWindow;
}

} // namespace

QmlFileSavePicker::QmlFileSavePicker(std::shared_ptr<const IMainWindowProvider> mainWindow)
    : m_mainWindow(std::move(mainWindow)) {
    if (!m_mainWindow) {
        throw Norv::Base::ArgumentNullException("mainWindow");
    }
}

QCoro::Task<std::optional<QString>> QmlFileSavePicker::PickAsync(FileSavePickerRequest request) {
    QWindow* owner = m_mainWindow->MainWindow();
    if (owner == nullptr) {
        co_return std::nullopt;
    }
    QQmlEngine* engine = qmlEngine(owner);
    if (engine == nullptr) {
        throw Norv::Base::InvalidOperationException("The main window has no QML engine to build the save picker in.");
    }
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty()) {
        folder = QDir::homePath();
    }
    const QVariantMap properties{
        {QStringLiteral("title"), request.Title},
        {QStringLiteral("parentWindow"), QVariant::fromValue(PickerParent(owner))},
        {QStringLiteral("defaultSuffix"), request.DefaultSuffix},
        {QStringLiteral("nameFilters"),
         QStringList{request.FilterName + QStringLiteral(" (") + request.FilterPattern + QStringLiteral(")")}},
        {QStringLiteral("currentFolder"), QUrl::fromLocalFile(folder)},
        {QStringLiteral("selectedFile"), QUrl::fromLocalFile(QDir(folder).filePath(request.SuggestedFileName))},
    };
    QQmlComponent component(engine, QUrl(QString::fromLatin1(PickerUrl)));
    QObject* picker = component.isReady() ? component.createWithInitialProperties(properties) : nullptr;
    if (picker == nullptr) {
        QStringList errors;
        for (const QQmlError& error : component.errors()) {
            errors << error.toString();
        }
        throw Norv::Base::InvalidOperationException("The save picker could not be built: " +
                                                    errors.join(QStringLiteral("; ")).toStdString());
    }
    QQmlEngine::setObjectOwnership(picker, QQmlEngine::CppOwnership);
    // Goes with the main window at the latest.
    picker->setParent(owner);
    PickerOutcome outcome;
    QObject::connect(picker, SIGNAL(finished(bool)), &outcome, SLOT(Finish(bool)));
    QObject::connect(picker, SIGNAL(destroyed()), &outcome, SLOT(Gone()));
    const QPointer<QObject> alive(picker);
    QMetaObject::invokeMethod(picker, "open");
    auto ended = outcome.Ended();
    const bool accepted = co_await ended;
    const QUrl chosen = accepted && alive ? picker->property("selectedFile").toUrl() : QUrl();
    if (alive) {
        picker->deleteLater();
    }
    if (!accepted) {
        co_return std::nullopt;
    }
    co_return ChosenPath(chosen, request.SuggestedFileName);
}

QString QmlFileSavePicker::ChosenPath(const QUrl& chosen, const QString& suggestedFileName) {
    if (!chosen.isLocalFile()) {
        throw Norv::Base::InvalidOperationException("The chosen place is not a local file.");
    }
    // Qt Quick's own picker (where the desktop offers none) cannot name a new file: a folder
    // chosen there gets the suggested name.
    const QString path = chosen.toLocalFile();
    if (QFileInfo(path).isDir()) {
        return QDir(path).filePath(suggestedFileName);
    }
    return path;
}

} // namespace Norv::Vorerev::App::Shell

#include "QmlFileSavePicker.moc"
