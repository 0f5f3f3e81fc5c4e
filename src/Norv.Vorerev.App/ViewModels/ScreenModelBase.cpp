#include "Norv/Vorerev/App/ViewModels/ScreenModelBase.h"

#include "Norv/Base/Exceptions.h"

namespace Norv::Vorerev::App::ViewModels {

ScreenModelBase::ScreenModelBase(QObject* parent) : ObservableObject(parent) {}

ScreenModelBase::~ScreenModelBase() {
    // The derived parts are gone by now, so cleanups that reach into them must not run here;
    // each derived destructor releases its own resources.
    m_lifetime.request_stop();
}

std::stop_token ScreenModelBase::LifetimeToken() const {
    std::lock_guard lock(m_gate);
    if (m_disposed) {
        throw Norv::Base::ObjectDisposedException(metaObject()->className());
    }
    return m_lifetime.get_token();
}

bool ScreenModelBase::IsDisposed() const {
    std::lock_guard lock(m_gate);
    return m_disposed;
}

void ScreenModelBase::OnDispose(std::function<void()> cleanup) {
    if (!cleanup) {
        throw Norv::Base::ArgumentNullException("cleanup");
    }
    std::lock_guard lock(m_gate);
    m_cleanups.push_back(std::move(cleanup));
}

QCoro::Task<void> ScreenModelBase::DisposeAsync() {
    std::vector<std::function<void()>> cleanups;
    {
        std::lock_guard lock(m_gate);
        if (m_disposed) {
            co_return;
        }
        m_disposed = true;
        cleanups.swap(m_cleanups);
    }
    m_lifetime.request_stop();
    for (auto it = cleanups.rbegin(); it != cleanups.rend(); ++it) {
        try {
            (*it)();
        } catch (...) {
        }
    }
    try {
        co_await DisposeAsyncCore();
    } catch (...) {
    }
}

QCoro::Task<void> ScreenModelBase::DisposeAsyncCore() {
    co_return;
}

} // namespace Norv::Vorerev::App::ViewModels
