#pragma once

#include "Norv/Base/Completion.h"
#include "Norv/Vorerev/App/UiPost.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>

class QQuickWindow;
class QWindow;

// What the dialog services and the support dialog share: building a dialog window of the
// views module over the main window, running it to its close, and letting worker threads wait
// for work done on the UI thread.
namespace Norv::Vorerev::App::Shell::Detail {

// "qrc:/qt/qml/Norv/Vorerev/Views/Dialogs/<fileName>".
QUrl DialogUrl(const char* fileName);

// Builds the window of the QML file in the owner's engine with the initial properties, over the
// owner (transient parent, centred on it), not yet shown. The window goes with its owner.
// InvalidOperationException when the owner came from no QML engine or the file fails to load.
QQuickWindow* CreateDialogWindow(QWindow* owner, const QUrl& url, const QVariantMap& properties);

// Resumes the awaiting coroutine from the event loop once the window is hidden (true) or
// destroyed (false): `auto ended = closed.Ended(); co_await ended;`.
class WindowClosed final : public QObject {
    Q_OBJECT
public:
    struct Awaiter {
        WindowClosed* Self;
        bool await_ready() const noexcept { return Self->m_ended; }
        void await_suspend(std::coroutine_handle<> handle) const noexcept { Self->m_handle = handle; }
        bool await_resume() const noexcept { return Self->m_hidden; }
    };

    explicit WindowClosed(QWindow* window);

    Awaiter Ended() { return Awaiter{this}; }

private:
    void End(bool hidden);

    bool m_ended = false;
    bool m_hidden = false;
    std::coroutine_handle<> m_handle;
    QMetaObject::Connection m_visibleChanged;
    QMetaObject::Connection m_destroyed;
};

// Shows the window (activated), waits until it closes and deletes it afterwards. The window's
// "result" property once it was hidden; none when it went away without closing.
QCoro::Task<std::optional<int>> RunDialogWindowAsync(QQuickWindow* window);

// Ends once the UI event loop is about to stop for good, so worker threads never wait for UI
// work that will not run.
class UiLoopEnd {
public:
    UiLoopEnd();
    std::stop_token Token() const { return m_state->get_token(); }

private:
    std::shared_ptr<std::stop_source> m_state;
};

template<class T>
QCoro::Task<void> RelayTo(QCoro::Task<T> task, std::shared_ptr<Norv::Base::Completion<T>> done) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            done->TrySetResult();
        } else {
            T value = co_await std::move(task);
            done->TrySetResult(std::move(value));
        }
    } catch (...) {
        done->TrySetException(std::current_exception());
    }
}

// Runs `work` on the UI thread and blocks the calling worker thread until it has ended,
// giving its result or rethrowing its failure there. OperationCanceledException once the UI
// loop has ended. Never call it on the UI thread.
template<class T>
T RunOnUiThreadAndWait(IUiPost& ui, const UiLoopEnd& loopEnd, std::function<QCoro::Task<T>()> work) {
    const std::stop_token ended = loopEnd.Token();
    if (ended.stop_requested()) {
        throw Norv::Base::OperationCanceledException();
    }
    auto done = std::make_shared<Norv::Base::Completion<T>>();
    ui.Post([work = std::move(work), done] {
        // The relay frees itself when it ends.
        RelayTo<T>(work(), done);
    });
    return done->Wait(ended);
}

} // namespace Norv::Vorerev::App::Shell::Detail
