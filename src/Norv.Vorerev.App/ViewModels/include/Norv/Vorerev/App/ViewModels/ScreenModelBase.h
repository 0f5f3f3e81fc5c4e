#pragma once

#include "Norv/Vorerev/App/ObservableObject.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <mutex>
#include <stop_token>
#include <vector>

namespace Norv::Vorerev::App::ViewModels {

// Base of the shell's screen models: a lifetime token cancelled on disposal, cleanup actions
// run newest first, and one asynchronous disposal (later calls do nothing). A failing cleanup
// step is swallowed so the others still run.
class ScreenModelBase : public ObservableObject {
    Q_OBJECT
public:
    explicit ScreenModelBase(QObject* parent = nullptr);
    ~ScreenModelBase() override;

    // ObjectDisposedException after disposal.
    std::stop_token LifetimeToken() const;
    bool IsDisposed() const;

    void OnDispose(std::function<void()> cleanup);
    QCoro::Task<void> DisposeAsync();

protected:
    virtual QCoro::Task<void> DisposeAsyncCore();

private:
    mutable std::mutex m_gate;
    std::stop_source m_lifetime;
    std::vector<std::function<void()>> m_cleanups;
    bool m_disposed = false;
};

} // namespace Norv::Vorerev::App::ViewModels
