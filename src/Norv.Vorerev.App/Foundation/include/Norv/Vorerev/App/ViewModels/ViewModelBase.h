#pragma once

#include "Norv/Base/IDisposable.h"
#include "Norv/Vorerev/App/IAsyncDisposable.h"
#include "Norv/Vorerev/App/ObservableObject.h"

#include <QCoro/QCoroTask>

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <vector>

namespace Norv::Vorerev::App {

// The base of every screen and dialog view model: change notification, a lifetime token
// that background work observes, and clean-ups run newest first by one asynchronous
// disposal. Registration and disposal belong to the owning UI thread (no locks). The owner
// keeps the object alive until DisposeAsync has completed.
class ViewModelBase : public ObservableObject, public IAsyncDisposable {
    Q_OBJECT
public:
    using AsyncCleanup = std::function<QCoro::Task<void>()>;

    explicit ViewModelBase(QObject* parent = nullptr);
    ~ViewModelBase() override;

    // Cancelled once disposal starts; reading it after disposal has finished throws
    // ObjectDisposedException.
    std::stop_token LifetimeToken() const;

    // Each appends one clean-up to the list; a null argument throws ArgumentNullException
    // naming "disposable" or "cleanup". The list keeps the objects alive until it runs.
    void OnDispose(std::shared_ptr<Norv::Base::IDisposable> disposable);
    void OnDispose(std::shared_ptr<IAsyncDisposable> disposable);
    void OnDispose(std::function<void()> cleanup);
    void OnDispose(AsyncCleanup cleanup);

    // A lambda picks the synchronous or the asynchronous form by what it returns.
    template<class F>
        requires std::invocable<F&>
    void OnDispose(F&& cleanup) {
        if constexpr (std::is_same_v<std::invoke_result_t<F&>, QCoro::Task<void>>) {
            OnDispose(AsyncCleanup(std::forward<F>(cleanup)));
        } else {
            OnDispose(std::function<void()>(std::forward<F>(cleanup)));
        }
    }

    // Cancels the token (its callbacks run before any clean-up), runs the clean-ups from the
    // last registered to the first, each after the previous one's result, then
    // DisposeAsyncCore. Failures of clean-ups and of DisposeAsyncCore are swallowed.
    QCoro::Task<void> DisposeAsync() override;

protected:
    // The subclass's own asynchronous release, after the clean-ups; the base does nothing.
    virtual QCoro::Task<void> DisposeAsyncCore();

private:
    std::optional<std::stop_source> m_lifetime; // reset when disposal has finished
    std::vector<AsyncCleanup> m_cleanups;
    bool m_disposed = false;
};

} // namespace Norv::Vorerev::App
