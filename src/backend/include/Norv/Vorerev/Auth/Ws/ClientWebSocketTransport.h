#pragma once

#include "Norv/Vorerev/Auth/Ws/IWebSocketTransport.h"
#include "Norv/Vorerev/Auth/Ws/IWebSocketTransportFactory.h"

#include <QByteArray>
#include <QList>
#include <QPair>

#include <deque>
#include <memory>

class QWebSocket;

namespace Norv::Vorerev::Auth::Ws {

namespace Detail {
class AsyncSignal;
}

// The transport over one Qt WebSocket. Frames are queued as they arrive and handed out in
// reads of at most the asked size. Incoming frames and messages larger than MaxFrameBytes are
// refused by the socket itself (close 1009), so nothing the peer sends can fill memory; the
// session's own, smaller message cap applies below that.
class ClientWebSocketTransport final : public IWebSocketTransport {
public:
    static constexpr qsizetype MaxFrameBytes = 4 * 1024 * 1024;

    ClientWebSocketTransport();
    ~ClientWebSocketTransport() override;
    ClientWebSocketTransport(const ClientWebSocketTransport&) = delete;
    ClientWebSocketTransport& operator=(const ClientWebSocketTransport&) = delete;

    void SetRequestHeader(const std::string& name, const std::string& value) override;
    QCoro::Task<void> ConnectAsync(const Norv::Vorerev::Core::AbsoluteUri& uri, std::stop_token token) override;
    QCoro::Task<void> SendAsync(QByteArray data, WebSocketMessageType messageType, bool endOfMessage,
                                std::stop_token token) override;
    QCoro::Task<WebSocketReceiveResult> ReceiveAsync(qsizetype maxBytes, std::stop_token token) override;
    bool IsOpen() const override;
    std::optional<int> CloseStatus() const override;
    std::optional<std::string> CloseStatusDescription() const override;
    QCoro::Task<void> CloseAsync(int code, std::string description, std::stop_token token) override;
    QCoro::Task<void> CloseOutputAsync(int code, std::string description, std::stop_token token) override;
    void Abort() override;
    void Dispose() override;

private:
    struct Frame {
        QByteArray Data;
        WebSocketMessageType Type;
        bool Last;
    };

    void ThrowIfDisposed() const;
    void OnFrame(QByteArray data, WebSocketMessageType type, bool last);
    void OnClosing();
    void OnDisconnected();
    void StartClose(int code, const std::string& description);
    QCoro::Task<void> WaitForChangeAsync(std::stop_token token);

    std::unique_ptr<QWebSocket> m_socket;
    std::unique_ptr<Detail::AsyncSignal> m_changed;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    std::deque<Frame> m_frames;
    bool m_connectStarted = false;
    bool m_connected = false;
    bool m_ended = false;
    bool m_closeSeen = false;
    bool m_disposed = false;
    std::optional<int> m_closeStatus;
    std::optional<std::string> m_closeDescription;
    QString m_error;
};

class ClientWebSocketTransportFactory final : public IWebSocketTransportFactory {
public:
    std::shared_ptr<IWebSocketTransport> Create() override { return std::make_shared<ClientWebSocketTransport>(); }
};

} // namespace Norv::Vorerev::Auth::Ws
