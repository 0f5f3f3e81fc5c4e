#pragma once

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/IObservable.h"
#include "Norv/Base/IObserver.h"
#include "Norv/Base/Subscription.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

namespace Norv::Base {

// Pull-side view of an observable: values are queued without limit (nothing is dropped, the
// publisher never waits) and taken by Read in the order written. The subscription is made on
// the first Read, so values published before it are not seen; the source must live until then.
// The subscription ends however reading ends: completion, error, cancellation or Dispose.
template<class T>
class ObservableReader {
public:
    ObservableReader(IObservable<T>& source, std::stop_token token = {})
        : m_source(&source), m_token(std::move(token)), m_channel(std::make_shared<Channel>()) {}

    ObservableReader(const ObservableReader&) = delete;
    ObservableReader& operator=(const ObservableReader&) = delete;
    ~ObservableReader() { Dispose(); }

    // The next value; nullopt once the source completed and everything queued was read. After
    // an error of the source, the queued values come first, then Read rethrows that error.
    // Either token (the reader's or the one given here) throws OperationCanceledException and
    // ends the subscription.
    std::optional<T> Read(std::stop_token token = {}) {
        if (!EnsureStarted()) {
            return std::nullopt;
        }
        std::optional<T> item;
        std::exception_ptr error;
        bool cancelled = false;
        {
            std::stop_callback wakeOnReaderToken(m_token, [channel = m_channel] { channel->Wake(); });
            std::unique_lock lock(m_channel->Mutex);
            const bool ready = m_channel->Signal.wait(lock, token, [&] {
                return m_token.stop_requested() || !m_channel->Items.empty() || m_channel->Completed;
            });
            if (!ready || m_token.stop_requested()) {
                cancelled = true;
            } else if (!m_channel->Items.empty()) {
                item.emplace(std::move(m_channel->Items.front()));
                m_channel->Items.pop_front();
                return item;
            } else {
                error = m_channel->Error;
            }
        }
        m_subscription.Dispose();
        if (cancelled) {
            throw OperationCanceledException();
        }
        if (error) {
            std::rethrow_exception(error);
        }
        return std::nullopt;
    }

    // Stops reading: the subscription ends and blocked or later reads see the end of the stream.
    void Dispose() noexcept {
        {
            std::lock_guard lock(m_startMutex);
            m_disposed = true;
        }
        m_subscription.Dispose();
        m_channel->Finish(nullptr);
    }

    // Values queued and not yet read.
    std::size_t Pending() const {
        std::lock_guard lock(m_channel->Mutex);
        return m_channel->Items.size();
    }

private:
    struct Channel {
        mutable std::mutex Mutex;
        std::condition_variable_any Signal;
        std::deque<T> Items;
        bool Completed = false;
        std::exception_ptr Error;

        void Wake() {
            { std::lock_guard lock(Mutex); }
            Signal.notify_all();
        }
        void Write(const T& value) {
            {
                std::lock_guard lock(Mutex);
                if (Completed) {
                    return;
                }
                Items.push_back(value);
            }
            Signal.notify_all();
        }
        void Finish(std::exception_ptr error) {
            {
                std::lock_guard lock(Mutex);
                if (Completed) {
                    return;
                }
                Completed = true;
                Error = std::move(error);
            }
            Signal.notify_all();
        }
    };

    class ChannelObserver final : public IObserver<T> {
    public:
        explicit ChannelObserver(std::shared_ptr<Channel> channel) : m_channel(std::move(channel)) {}
        void OnNext(const T& value) override { m_channel->Write(value); }
        void OnError(std::exception_ptr error) override { m_channel->Finish(std::move(error)); }
        void OnCompleted() override { m_channel->Finish(nullptr); }

    private:
        std::shared_ptr<Channel> m_channel;
    };

    bool EnsureStarted() {
        std::lock_guard lock(m_startMutex);
        if (m_disposed) {
            return false;
        }
        if (m_source != nullptr) {
            auto* source = std::exchange(m_source, nullptr);
            m_subscription = source->Subscribe(std::make_shared<ChannelObserver>(m_channel));
        }
        return true;
    }

    std::mutex m_startMutex;
    IObservable<T>* m_source;
    bool m_disposed = false;
    std::stop_token m_token;
    std::shared_ptr<Channel> m_channel;
    Subscription m_subscription;
};

// The async-stream adapter of an observable (see ObservableReader).
template<class T>
std::shared_ptr<ObservableReader<T>> ToAsyncReader(IObservable<T>& source, std::stop_token token = {}) {
    return std::make_shared<ObservableReader<T>>(source, std::move(token));
}

} // namespace Norv::Base
