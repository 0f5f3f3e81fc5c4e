#include "Norv/Vorerev/App/ViewModels/ViewModelBase.h"

#include "Norv/Base/Exceptions.h"

#include <utility>

namespace Norv::Vorerev::App {

ViewModelBase::ViewModelBase(QObject* parent) : ObservableObject(parent), m_lifetime(std::in_place) {}

ViewModelBase::~ViewModelBase() = default;

std::stop_token ViewModelBase::LifetimeToken() const {
    if (!m_lifetime) {
        throw Norv::Base::ObjectDisposedException(metaObject()->className());
    }
    return m_lifetime->get_token();
}

void ViewModelBase::OnDispose(std::shared_ptr<Norv::Base::IDisposable> disposable) {
    if (!disposable) {
        throw Norv::Base::ArgumentNullException("disposable");
    }
    m_cleanups.push_back([disposable = std::move(disposable)]() -> QCoro::Task<void> {
        disposable->Dispose();
        co_return;
    });
}

void ViewModelBase::OnDispose(std::shared_ptr<IAsyncDisposable> disposable) {
    if (!disposable) {
        throw Norv::Base::ArgumentNullException("disposable");
    }
    m_cleanups.push_back([disposable = std::move(disposable)]() { return disposable->DisposeAsync(); });
}

void ViewModelBase::OnDispose(std::function<void()> cleanup) {
    if (!cleanup) {
        throw Norv::Base::ArgumentNullException("cleanup");
    }
    m_cleanups.push_back([cleanup = std::move(cleanup)]() -> QCoro::Task<void> {
        cleanup();
        co_return;
    });
}

void ViewModelBase::OnDispose(AsyncCleanup cleanup) {
    if (!cleanup) {
        throw Norv::Base::ArgumentNullException("cleanup");
    }
    m_cleanups.push_back(std::move(cleanup));
}

QCoro::Task<void> ViewModelBase::DisposeAsyncCore() {
    co_return;
}

QCoro::Task<void> ViewModelBase::DisposeAsync() {
    if (m_disposed) {
        co_return;
    }
    m_disposed = true;

    // Stop callbacks run synchronously inside request_stop, so every callback registered on
    // the token has run before the first clean-up starts.
    m_lifetime->request_stop();

    // Taken out first: whatever is registered from here on is never run.
    std::vector<AsyncCleanup> cleanups = std::exchange(m_cleanups, {});
    for (auto it = cleanups.rbegin(); it != cleanups.rend(); ++it) {
        try {
            co_await (*it)();
        } catch (...) {
            // A failing clean-up must not keep the older ones from running; it reports its
            // own failures if it has to.
        }
    }
    cleanups.clear();
    m_cleanups.clear();

    try {
        co_await DisposeAsyncCore();
    } catch (...) {
    }

    m_lifetime.reset();
}

} // namespace Norv::Vorerev::App
