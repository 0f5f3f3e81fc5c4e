/*
 * Turns the signals of a Qt WebSocket into awaitable connect, send, receive and close calls. The
 * signal handlers only record what happened, in the frame queue and a few flags, and then notify
 * m_changed; the waiting coroutines test that state again after each wake-up. Request headers must
 * be set before ConnectAsync, which can start only once per object. Nothing here takes a lock, so
 * calls and socket signals belong on one thread with a running event loop.
 */
#include "Norv/Vorerev/Auth/Ws/ClientWebSocketTransport.h"

#include "Norv/Base/Cancellation.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Auth/Ws/WebSocketException.h"
#include "Ws/Detail/AsyncSignal.h"

#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>
#include <QWebSocket>

namespace Norv::Vorerev::Auth::Ws {

namespace {

// Qt names the refused status only in its error text ("... status code: 401 ...").
std::optional<int> HttpStatusOf(const QString& error) {
    static const QRegularExpression pattern(QStringLiteral("status code:?\\s*(\\d{3})"),
                                            QRegularExpression::CaseInsensitiveOption);
    // "status code: 401" yields 401, while a text without a three-digit code, such as a refused
    // connection, yields no status.
    const auto match = pattern.match(error);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return match.captured(1).toInt();
}

} // namespace

ClientWebSocketTransport::ClientWebSocketTransport()
    : m_socket(std::make_unique<QWebSocket>()), m_changed(std::make_unique<Detail::AsyncSignal>()) {
    m_socket->setMaxAllowedIncomingFrameSize(MaxFrameBytes);
    m_socket->setMaxAllowedIncomingMessageSize(MaxFrameBytes);
    // Listens for frames and not whole messages, so the last flag has to travel with the data to
    // mark where a message ends. The socket is also the receiver of these connections, which lets
    // Dispose cut them all with one call.
    QObject::connect(m_socket.get(), &QWebSocket::textFrameReceived, m_socket.get(),
                     [this](const QString& frame, bool last) { OnFrame(frame.toUtf8(), WebSocketMessageType::Text, last); });
    QObject::connect(m_socket.get(), &QWebSocket::binaryFrameReceived, m_socket.get(),
                     [this](const QByteArray& frame, bool last) { OnFrame(frame, WebSocketMessageType::Binary, last); });
    QObject::connect(m_socket.get(), &QWebSocket::connected, m_socket.get(), [this] {
        m_connected = true;
        m_changed->Notify();
    });
    QObject::connect(m_socket.get(), &QWebSocket::aboutToClose, m_socket.get(), [this] { OnClosing(); });
    QObject::connect(m_socket.get(), &QWebSocket::disconnected, m_socket.get(), [this] { OnDisconnected(); });
    QObject::connect(m_socket.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), m_socket.get(), [this](QAbstractSocket::SocketError) {
        // Only keeps the text. The loops below end on m_ended, and this text then explains the
        // failure.
        m_error = m_socket->errorString();
        m_changed->Notify();
    });
}

ClientWebSocketTransport::~ClientWebSocketTransport() { Dispose(); }

void ClientWebSocketTransport::ThrowIfDisposed() const {
    if (m_disposed) {
        throw Norv::Base::ObjectDisposedException("ClientWebSocketTransport");
    }
}

void ClientWebSocketTransport::OnFrame(QByteArray data, WebSocketMessageType type, bool last) {
    m_frames.push_back(Frame{std::move(data), type, last});
    m_changed->Notify();
}

void ClientWebSocketTransport::OnClosing() {
    // Raised for the peer's close frame and for ours alike; the code is the one on the frame.
    if (!m_closeSeen) {
        m_closeSeen = true;
        m_closeStatus = static_cast<int>(m_socket->closeCode());
        m_closeDescription = m_socket->closeReason().toStdString();
    }
    m_changed->Notify();
}

void ClientWebSocketTransport::OnDisconnected() {
    m_ended = true;
    // An error reported earlier is kept; the socket's current text only fills the gap.
    if (m_error.isEmpty()) {
        m_error = m_socket->errorString();
    }
    m_changed->Notify();
}

QCoro::Task<void> ClientWebSocketTransport::WaitForChangeAsync(std::stop_token token) {
    co_await m_changed->WaitAsync(std::move(token));
}

void ClientWebSocketTransport::SetRequestHeader(const std::string& name, const std::string& value) {
    ThrowIfDisposed();
    if (m_connectStarted) {
        throw Norv::Base::InvalidOperationException("The WebSocket has already been started.");
    }
    m_headers.append({QByteArray::fromStdString(name), QByteArray::fromStdString(value)});
}

QCoro::Task<void> ClientWebSocketTransport::ConnectAsync(const Norv::Vorerev::Core::AbsoluteUri& uri,
                                                         std::stop_token token) {
    ThrowIfDisposed();
    if (m_connectStarted) {
        throw Norv::Base::InvalidOperationException("The WebSocket has already been started.");
    }
    Norv::Base::ThrowIfCancellationRequested(token);
    // Set after the cancellation check, so a token cancelled beforehand leaves the transport
    // unused. Once set it stays set: after a failed connect a new transport is needed.
    m_connectStarted = true;
    QNetworkRequest request(QUrl(QString::fromStdString(uri.ToString())));
    for (const auto& [name, value] : m_headers) {
        request.setRawHeader(name, value);
    }
    m_socket->open(request);
    while (!m_connected) {
        if (m_ended) {
            const QString error = m_error.isEmpty() ? QStringLiteral("The WebSocket connection could not be opened.") : m_error;
            // The status goes along when the text names one, so a caller can tell a refused
            // handshake, such as a 401, from a network failure.
            throw WebSocketException(error.toStdString(), HttpStatusOf(error));
        }
        try {
            co_await WaitForChangeAsync(token);
        } catch (const Norv::Base::OperationCanceledException&) {
            // Stops the attempt, so that the connection does not open later with nobody waiting
            // for it.
            Abort();
            throw;
        }
    }
}

QCoro::Task<void> ClientWebSocketTransport::SendAsync(QByteArray data, WebSocketMessageType messageType,
                                                      bool endOfMessage, std::stop_token token) {
    ThrowIfDisposed();
    Norv::Base::ThrowIfCancellationRequested(token);
    // Close frames go out through CloseAsync or CloseOutputAsync, and partial messages are
    // refused.
    if (!endOfMessage || messageType == WebSocketMessageType::Close) {
        throw Norv::Base::NotSupportedException("Only whole text or binary messages are sent.");
    }
    if (!IsOpen()) {
        throw WebSocketException("The WebSocket is not open.");
    }
    const qint64 sent = messageType == WebSocketMessageType::Text ? m_socket->sendTextMessage(QString::fromUtf8(data))
                                                                  : m_socket->sendBinaryMessage(data);
    // Both send calls return a count of bytes, as data.size() does, so the comparison also holds
    // for text with multi-byte characters.
    if (sent < data.size()) {
        throw WebSocketException("The WebSocket did not take the whole message.");
    }
    co_return;
}

QCoro::Task<WebSocketReceiveResult> ClientWebSocketTransport::ReceiveAsync(qsizetype maxBytes, std::stop_token token) {
    ThrowIfDisposed();
    if (maxBytes <= 0) {
        throw Norv::Base::ArgumentOutOfRangeException("maxBytes");
    }
    for (;;) {
        Norv::Base::ThrowIfCancellationRequested(token);
        // Queued frames are tested before the close and end flags, so data that arrived ahead of a
        // close is still delivered.
        if (!m_frames.empty()) {
            Frame& head = m_frames.front();
            WebSocketReceiveResult result;
            result.MessageType = head.Type;
            if (head.Data.size() <= maxBytes) {
                result.Data = std::move(head.Data);
                result.EndOfMessage = head.Last;
                m_frames.pop_front();
            } else {
                // A frame above maxBytes is handed out in pieces: 10 bytes with a limit of 4 give
                // 4, 4 and 2. Only the piece that empties the frame takes its Last flag and
                // removes it from the queue.
                result.Data = head.Data.left(maxBytes);
                head.Data.remove(0, maxBytes);
            }
            co_return result;
        }
        if (m_closeSeen) {
            // The flag is not cleared, so further calls report the close again instead of waiting.
            co_return WebSocketReceiveResult{QByteArray(), WebSocketMessageType::Close, true};
        }
        // Dispose may run while this coroutine waits; its notification wakes the loop, and this
        // test ends it.
        if (m_ended || m_disposed) {
            throw WebSocketException(
                "The remote party closed the WebSocket connection without completing the close handshake.");
        }
        co_await WaitForChangeAsync(token);
    }
}

bool ClientWebSocketTransport::IsOpen() const {
    // Turns false as soon as a close begins, even if the connection itself has not ended yet.
    return !m_disposed && m_connected && !m_ended && !m_closeSeen;
}

std::optional<int> ClientWebSocketTransport::CloseStatus() const { return m_closeStatus; }

std::optional<std::string> ClientWebSocketTransport::CloseStatusDescription() const { return m_closeDescription; }

void ClientWebSocketTransport::StartClose(int code, const std::string& description) {
    // Makes closing repeatable: before a connection, during a close or after the end there is
    // nothing to start.
    if (!m_connected || m_ended || m_closeSeen) {
        return;
    }
    // Codes of the application range (4000-4999) travel as they are; the enumeration only names the standard ones.
    m_socket->close(static_cast<QWebSocketProtocol::CloseCode>(code), QString::fromStdString(description));
}

QCoro::Task<void> ClientWebSocketTransport::CloseAsync(int code, std::string description, std::stop_token token) {
    ThrowIfDisposed();
    StartClose(code, description);
    // Waits until the socket has disconnected; a transport that never connected returns at once.
    // Cancelling stops only the wait, not the close already begun.
    while (m_connected && !m_ended) {
        co_await WaitForChangeAsync(token);
    }
}

// Starts the close without waiting for the connection to end, unlike CloseAsync.
QCoro::Task<void> ClientWebSocketTransport::CloseOutputAsync(int code, std::string description, std::stop_token) {
    ThrowIfDisposed();
    StartClose(code, description);
    co_return;
}

void ClientWebSocketTransport::Abort() {
    if (!m_disposed) {
        m_socket->abort();
    }
}

void ClientWebSocketTransport::Dispose() {
    if (m_disposed) {
        return;
    }
    m_disposed = true;
    // The handlers are cut off before the abort, so its signals can't call back into an object
    // being disposed. As OnDisconnected no longer runs, waiters are woken by the Notify below.
    QObject::disconnect(m_socket.get(), nullptr, m_socket.get(), nullptr);
    m_socket->abort();
    m_frames.clear();
    m_changed->Notify();
}

} // namespace Norv::Vorerev::Auth::Ws
