#pragma once

#include "Norv/Vorerev/Auth/Ws/WebSocketReceiveResult.h"
#include "Norv/Vorerev/Core/AbsoluteUri.h"

#include <QByteArray>
#include <QCoro/QCoroTask>

#include <optional>
#include <stop_token>
#include <string>

namespace Norv::Vorerev::Auth::Ws {

// One client WebSocket connection with settable upgrade headers. Protocol and socket failures
// are WebSocketException; a stopped token is OperationCanceledException. Bound to the thread
// that made it.
class IWebSocketTransport {
public:
    virtual ~IWebSocketTransport() = default;

    // Before connecting only (InvalidOperationException after); ObjectDisposedException after disposal.
    virtual void SetRequestHeader(const std::string& name, const std::string& value) = 0;
    virtual QCoro::Task<void> ConnectAsync(const Norv::Vorerev::Core::AbsoluteUri& uri, std::stop_token token) = 0;
    virtual QCoro::Task<void> SendAsync(QByteArray data, WebSocketMessageType messageType, bool endOfMessage,
                                        std::stop_token token) = 0;
    // At most maxBytes of the next frame; a close result once the peer's close (or ours) is in.
    virtual QCoro::Task<WebSocketReceiveResult> ReceiveAsync(qsizetype maxBytes, std::stop_token token) = 0;

    // Connected, and no close sent or received.
    virtual bool IsOpen() const = 0;
    // The close status of the connection's close frame, or nothing when it ended without one.
    virtual std::optional<int> CloseStatus() const = 0;
    virtual std::optional<std::string> CloseStatusDescription() const = 0;

    // Sends the close frame and waits for the connection to end.
    virtual QCoro::Task<void> CloseAsync(int code, std::string description, std::stop_token token) = 0;
    // Sends the close frame only.
    virtual QCoro::Task<void> CloseOutputAsync(int code, std::string description, std::stop_token token) = 0;
    // Ends the connection at once, without a close frame.
    virtual void Abort() = 0;
    // Idempotent; releases the socket.
    virtual void Dispose() = 0;
};

} // namespace Norv::Vorerev::Auth::Ws
