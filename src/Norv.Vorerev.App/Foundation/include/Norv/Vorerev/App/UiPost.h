#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace Norv::Vorerev::App {

// Work handed to the UI thread, first in, first out. Services and view models take one of
// these instead of touching the application object, so tests can run the queue by hand.
class IUiPost {
public:
    virtual ~IUiPost() = default;

    // Queues the action; it runs later on the UI thread, after everything posted before it.
    virtual void Post(std::function<void()> action) = 0;
    virtual bool IsUiThread() const = 0;

    // Runs at once on the UI thread, else posts.
    void RunOrPost(std::function<void()> action) {
        if (IsUiThread()) {
            action();
        } else {
            Post(std::move(action));
        }
    }
};

// Posts onto the thread of a context object living on the UI thread (the application by
// default). Posting after the context is gone drops the action.
class QtUiPost final : public IUiPost {
public:
    explicit QtUiPost(QObject* context = nullptr);

    void Post(std::function<void()> action) override;
    bool IsUiThread() const override;

private:
    QPointer<QObject> m_context;
};

} // namespace Norv::Vorerev::App
