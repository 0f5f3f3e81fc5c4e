/*
 * Builds a QML dialog over an owner window, runs it as a coroutine until it closes, and signals
 * when the UI loop is ending. The window from CreateDialogWindow goes to RunDialogWindowAsync,
 * which shows it, waits on a WindowClosed and reads the window's result before deleting it. The
 * window functions belong on the UI thread.
 */
#include "DialogWindows.h"

#include "Norv/Base/Exceptions.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QStringList>

namespace Norv::Vorerev::App::Shell::Detail {

QUrl DialogUrl(const char* fileName) {
    return QUrl(QStringLiteral("qrc:/qt/qml/Norv/Vorerev/Views/Dialogs/") + QString::fromLatin1(fileName));
}

QQuickWindow* CreateDialogWindow(QWindow* owner, const QUrl& url, const QVariantMap& properties) {
    QQmlEngine* engine = owner ? qmlEngine(owner) : nullptr;
    if (engine == nullptr) {
        throw Norv::Base::InvalidOperationException("The main window has no QML engine to build a dialog in.");
    }
    QQmlComponent component(engine, url);
    // A component that is not ready creates nothing, and a root object that is not a QQuickWindow
    // is deleted below; both end in the exception.
    QObject* created = component.isReady() ? component.createWithInitialProperties(properties) : nullptr;
    auto* window = qobject_cast<QQuickWindow*>(created);
    if (window == nullptr) {
        delete created;
        QStringList errors;
        for (const QQmlError& error : component.errors()) {
            errors << error.toString();
        }
        throw Norv::Base::InvalidOperationException("The dialog " + url.fileName().toStdString() +
                                                    " could not be built: " + errors.join(QStringLiteral("; ")).toStdString());
    }
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    window->setTransientParent(owner);
    const QRect area = owner->geometry();
    // Half the spare width goes on each side: an owner at x 100 and 1000 wide puts a 400 wide
    // dialog at 100 + 300 = 400.
    window->setPosition(area.x() + (area.width() - window->width()) / 2, area.y() + (area.height() - window->height()) / 2);
    QObject::connect(owner, &QObject::destroyed, window, &QObject::deleteLater);
    return window;
}

WindowClosed::WindowClosed(QWindow* window) {
    if (window == nullptr) {
        m_ended = true;
        return;
    }
    m_visibleChanged = connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible) {
            End(true);
        }
    });
    m_destroyed = connect(window, &QObject::destroyed, this, [this] { End(false); });
}

void WindowClosed::End(bool hidden) {
    // Hiding and destruction can both arrive; the first one decides the result.
    if (m_ended) {
        return;
    }
    m_ended = true;
    m_hidden = hidden;
    disconnect(m_visibleChanged);
    disconnect(m_destroyed);
    if (m_handle) {
        // Not from inside the window's own signal: the resumed caller deletes the window.
        QMetaObject::invokeMethod(
            this, [handle = std::exchange(m_handle, {})] { handle.resume(); }, Qt::QueuedConnection);
    }
}

QCoro::Task<std::optional<int>> RunDialogWindowAsync(QQuickWindow* window) {
    QPointer<QQuickWindow> guard(window);
    // Connected before show(), so a close that comes ahead of the co_await is kept in m_ended and
    // the await returns at once.
    WindowClosed closed(window);
    window->show();
    window->requestActivate();
    auto ended = closed.Ended();
    const bool hidden = co_await ended;
    std::optional<int> result;
    if (guard) {
        if (hidden) {
            // A missing or non-numeric property reads as 0.
            result = guard->property("result").toInt();
        }
        guard->deleteLater();
    }
    co_return result;
}

UiLoopEnd::UiLoopEnd() : m_state(std::make_shared<std::stop_source>()) {
    if (auto* app = QCoreApplication::instance()) {
        // The lambda shares the stop source, so the signal can still fire after this object is
        // gone.
        QObject::connect(app, &QCoreApplication::aboutToQuit, [state = m_state] { state->request_stop(); });
    } else {
        m_state->request_stop();
    }
}

} // namespace Norv::Vorerev::App::Shell::Detail
