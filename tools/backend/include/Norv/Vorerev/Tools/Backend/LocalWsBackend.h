#pragma once

#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/ITimer.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/Tools/Backend/RecordedRequest.h"

#include <QByteArray>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QObject;
class QTcpServer;
class QTcpSocket;

namespace Norv::Vorerev::Tools::Backend {

// How the next connection's opening handshake goes. By default the server sends
// CONNECTION_ACCEPTED, waits for DESKTOP_HELLO and answers HELLO_ACK.
struct WsHandshakeScript {
    bool SilentBeforeAccepted = false;             // sends nothing after the upgrade
    std::optional<int> CloseBeforeAccepted;        // closes with this code instead
    std::optional<std::string> FirstMessage;       // raw text in place of CONNECTION_ACCEPTED
    bool SilentBeforeAck = false;                  // never answers the hello
    std::optional<int> CloseBeforeAck;             // closes with this code instead of the answer
    std::optional<std::string> AckMessage;         // raw text in place of HELLO_ACK
    std::optional<int> CloseAfterAck;              // closes with this code right after HELLO_ACK
};

// A text message a client sent, in arrival order.
struct WsReceivedMessage {
    int ConnectionId = 0;
    std::string Text;
};

// A close frame a client sent.
struct WsClientClose {
    int ConnectionId = 0;
    int Code = 0;
    std::string Reason;
};

// One broker of the directory the search looks through: its servers and their addresses.
struct BrokerDirectoryServer {
    std::string Name;
    std::vector<std::string> Addresses;
};
struct BrokerDirectoryCompany {
    std::string Name;
    std::vector<BrokerDirectoryServer> Servers;
};

// The backend's live session "/ws/desktop" on 127.0.0.1 for tests and the run command: the
// upgrade (bearer token checked through the validator when one is set), the opening handshake,
// PING at a set pace on the given clock, and replies to requests, broker search among them.
// Tests script misbehaviour: refused upgrades, handshake deviations, close codes, dropped
// connections, silence, fragmented, oversized and id-less messages; they read back every
// upgrade request, message and close. Runs on the thread that made it (event loop needed).
class LocalWsBackend {
public:
    using TokenValidator = std::function<bool(const std::string& accessToken)>;

    explicit LocalWsBackend(std::shared_ptr<Norv::Base::ITimeProvider> clock);
    ~LocalWsBackend();
    LocalWsBackend(const LocalWsBackend&) = delete;
    LocalWsBackend& operator=(const LocalWsBackend&) = delete;

    // Listens on 127.0.0.1 only; port 0 picks a free one. False when the port is taken.
    bool Listen(std::uint16_t port = 0);
    void Close();
    std::uint16_t Port() const;
    // "ws://127.0.0.1:<port>/ws/desktop".
    std::string Url() const;

    // Without a validator every bearer token is taken; with one, a missing or refused token gets 401.
    void SetTokenValidator(TokenValidator validator) { m_validator = std::move(validator); }
    // The next `times` upgrades are refused with this status.
    void RejectUpgrades(int times = 1, int status = 401);
    void ScriptHandshake(WsHandshakeScript script, int times = 1);
    void SetHelloDeadlineMs(std::int64_t milliseconds) { m_helloDeadlineMs = milliseconds; }
    // PING to every open session at this pace on the clock; zero (the default) sends none.
    void SetPingInterval(Norv::Base::TimeSpan interval);
    // Requests get no reply while held.
    void SetRepliesHeld(bool held) { m_repliesHeld = held; }
    // Replies carry this kind instead of the expected one.
    void SetReplyKind(std::optional<std::string> kind) { m_replyKind = std::move(kind); }
    // The brokers the search looks through, in place of the built-in sample directory.
    void SetBrokerDirectory(std::vector<BrokerDirectoryCompany> companies) { m_directory = std::move(companies); }
    // Reads a directory file: [{"company": "...", "servers": [{"name": "...", "addresses": ["host:port"]}]}].
    // Nothing, with the reason in `error`, when the file is unreadable or not of that shape.
    static std::optional<std::vector<BrokerDirectoryCompany>> LoadBrokerDirectory(const std::string& path,
                                                                                std::string& error);
    // The search's answer (payload JSON) for a request payload; what BROKER_SEARCH_REQUEST gets.
    std::string BrokerSearch(const std::string& payloadJson) const;

    // The newest session that is open, or 0.
    int CurrentConnection() const;
    int OpenSessionCount() const;
    int UpgradesAccepted() const { return m_nextId; }

    // To the given session (0: the newest open one). False when there is none.
    // fragmentBytes > 0 splits the message into continuation frames of that size.
    bool SendText(const std::string& text, std::size_t fragmentBytes = 0, int connectionId = 0);
    // An envelope with a fresh server id unless one is given; a null id leaves "id" out.
    bool SendEnvelope(const std::string& type, const std::string& payloadJson,
                      std::optional<std::string> id = std::string(), int connectionId = 0);
    bool SendPing(std::optional<std::int64_t> seq, int connectionId = 0);
    bool CloseSession(int code, const std::string& reason, int connectionId = 0);
    // Ends the TCP connection without a close frame.
    bool DropSession(int connectionId = 0);

    std::vector<RecordedRequest> Upgrades() const { return m_upgrades; }
    std::vector<WsReceivedMessage> Received() const { return m_received; }
    // Received messages whose "type" is this kind.
    std::vector<WsReceivedMessage> ReceivedOfType(const std::string& type) const;
    std::vector<WsClientClose> ClientCloses() const { return m_closes; }
    void ClearRecords() {
        m_upgrades.clear();
        m_received.clear();
        m_closes.clear();
    }

private:
    struct Connection;

    void OnNewConnection();
    void OnReadyRead(Connection& connection);
    bool ReadUpgrade(Connection& connection);
    void ReadFrames(Connection& connection);
    void OnMessage(Connection& connection, const QByteArray& text);
    void SendAccepted(Connection& connection);
    void Reply(Connection& connection, const std::string& type, const std::string& id, const std::string& payload);
    void WriteFrame(Connection& connection, int opcode, const QByteArray& payload, bool fin);
    void WriteClose(Connection& connection, int code, const std::string& reason);
    Connection* Find(int connectionId);
    std::string NewServerId();
    void PingAll();

    std::shared_ptr<Norv::Base::ITimeProvider> m_clock;
    std::unique_ptr<QTcpServer> m_server;
    std::unique_ptr<QObject> m_context;
    std::map<QTcpSocket*, std::unique_ptr<Connection>> m_connections;
    TokenValidator m_validator;
    std::deque<int> m_rejections;
    std::deque<WsHandshakeScript> m_scripts;
    std::int64_t m_helloDeadlineMs = 10000;
    std::unique_ptr<Norv::Base::ITimer> m_pingTimer;
    std::int64_t m_pingSeq = 0;
    bool m_repliesHeld = false;
    std::optional<std::string> m_replyKind;
    std::optional<std::vector<BrokerDirectoryCompany>> m_directory;
    std::vector<RecordedRequest> m_upgrades;
    std::vector<WsReceivedMessage> m_received;
    std::vector<WsClientClose> m_closes;
    int m_nextId = 0;
    std::uint64_t m_nextMessage = 0;
};

} // namespace Norv::Vorerev::Tools::Backend
