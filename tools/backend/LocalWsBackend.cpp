/*
 * Runs a small WebSocket server on the loopback address that plays the backend for a desktop
 * client. Each socket first passes an HTTP upgrade, then an accepted/hello/acknowledge exchange,
 * and only then gets request replies and timed pings. Bytes collect in the connection's buffer,
 * are cut into frames, joined into messages and answered with JSON envelopes. Queued rejections
 * and handshake scripts, consumed in order as clients connect, let a caller force refusals,
 * silence or early closes. Upgrades, messages and client closes are recorded for later inspection.
 * Connections live in a map keyed by socket, and an entry goes away when its socket disconnects.
 */
#include "Norv/Vorerev/Tools/Backend/LocalWsBackend.h"

#include "Norv/Base/JsonNesting.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <cctype>

namespace Norv::Vorerev::Tools::Backend {

namespace {

using Json = nlohmann::ordered_json;

constexpr int OpContinuation = 0x0;
constexpr int OpText = 0x1;
constexpr int OpClose = 0x8;
constexpr int OpPing = 0x9;
constexpr int OpPong = 0xA;

// What a client may send in one frame or message before the server gives up on it.
constexpr qsizetype MaxClientBytes = 4 * 1024 * 1024;
constexpr int CloseInvalidPayload = 1007;

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for non-ASCII bytes.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

using Company = BrokerDirectoryCompany;

// A small broker directory for the search to look through when none was set.
const std::vector<Company>& SampleDirectory() {
    // Static, so the returned reference stays valid after the call and the list is built only
    // once.
    static const std::vector<Company> companies = {
        {"Northwind Markets Ltd", {{"NorthwindMarkets-Live", {"live1.northwind.example:443", "live2.northwind.example:443"}},
                                   {"NorthwindMarkets-Demo", {"demo.northwind.example:443"}}}},
        {"Bluecrest Trading", {{"Bluecrest-Real", {"real.bluecrest.example:443"}}}},
        {"Harbor Point FX", {{"HarborPoint-Live01", {"10.20.30.40:443"}}, {"HarborPoint-Demo", {"demo.harborpoint.example"}}}},
    };
    return companies;
}

} // namespace

// Per-socket state. The map holds it by unique_ptr, so the raw pointer captured by the readyRead
// handler stays good until the entry is erased.
struct LocalWsBackend::Connection {
    // Http lasts until the 101 answer, AwaitingHello until DESKTOP_HELLO is accepted, and Closing
    // starts once a close frame has been written. Only Open sessions get pings and request
    // replies.
    enum class Phase { Http, AwaitingHello, Open, Closing };

    QTcpSocket* Socket = nullptr;
    // Stays 0 until the upgrade succeeds, which is why Find never matches id 0.
    int Id = 0;
    Phase State = Phase::Http;
    // Raw bytes not yet consumed. A partial upgrade head or frame waits here for the next
    // readyRead.
    QByteArray In;
    // Unmasked payload of the message being assembled, kept across fragments until one arrives
    // with the fin bit.
    QByteArray Message;
    bool InMessage = false;
    // Set by WriteClose. It stops further SendText and CloseSession calls and a second close frame
    // when the client answers.
    bool CloseSent = false;
    WsHandshakeScript Script;
    std::string SessionSubjectId;
};

// m_context is the receiver of the signal connections made here, so they can be cut per socket in
// Close, and it gives timer callbacks a thread to be queued on.
LocalWsBackend::LocalWsBackend(std::shared_ptr<Norv::Base::ITimeProvider> clock)
    : m_clock(std::move(clock)), m_server(std::make_unique<QTcpServer>()), m_context(std::make_unique<QObject>()) {
    QObject::connect(m_server.get(), &QTcpServer::newConnection, m_context.get(), [this] { OnNewConnection(); });
}

LocalWsBackend::~LocalWsBackend() {
    m_pingTimer.reset();
    Close();
}

// Port 0 lets the system pick a free port, which Port() and Url() report once listening has
// succeeded.
bool LocalWsBackend::Listen(std::uint16_t port) {
    return m_server->listen(QHostAddress::LocalHost, port);
}

void LocalWsBackend::Close() {
    if (m_pingTimer) {
        m_pingTimer->Dispose();
        m_pingTimer.reset();
    }
    m_server->close();
    for (auto& [socket, connection] : m_connections) {
        // The disconnected handler erases from m_connections, and abort() would trigger it in the
        // middle of this loop and invalidate the iteration. Cutting the handlers first keeps the
        // map unchanged until the clear below.
        QObject::disconnect(socket, nullptr, m_context.get(), nullptr);
        socket->abort();
    }
    m_connections.clear();
}

std::uint16_t LocalWsBackend::Port() const {
    return m_server->serverPort();
}

std::string LocalWsBackend::Url() const {
    return "ws://127.0.0.1:" + std::to_string(Port()) + "/ws/desktop";
}

// Queues one status per refusal. Only an upgrade with the right path, method and key consumes an
// entry, and it does so before the token is checked. After RejectUpgrades(2, 503), two such
// upgrades get 503 and the third goes on to the validator.
void LocalWsBackend::RejectUpgrades(int times, int status) {
    for (int i = 0; i < times; ++i) {
        m_rejections.push_back(status);
    }
}

// Queues one copy per handshake. Each accepted upgrade takes the front entry, and once the queue
// is empty connections use a default script.
void LocalWsBackend::ScriptHandshake(WsHandshakeScript script, int times) {
    for (int i = 0; i < times; ++i) {
        m_scripts.push_back(script);
    }
}

// Replaces the running timer, if there is one. A zero or negative interval just turns the pings
// off.
void LocalWsBackend::SetPingInterval(Norv::Base::TimeSpan interval) {
    if (m_pingTimer) {
        m_pingTimer->Dispose();
        m_pingTimer.reset();
    }
    if (interval <= Norv::Base::TimeSpan::Zero()) {
        return;
    }
    // The clock's timer may fire on any thread; the sockets live on this one.
    QObject* context = m_context.get();
    // The callback only posts to the context's thread, so m_connections and the sockets are never
    // touched from the timer's thread. A PingAll already queued can still run after the timer is
    // disposed.
    m_pingTimer = m_clock->CreateTimer(
        [context, this] { QMetaObject::invokeMethod(context, [this] { PingAll(); }, Qt::QueuedConnection); }, interval,
        interval);
}

void LocalWsBackend::PingAll() {
    for (auto& [socket, connection] : m_connections) {
        if (connection->State == Connection::Phase::Open) {
            // The sequence is shared by all sessions rather than kept per client: with two open
            // sessions, one round uses two consecutive numbers, so each client sees gaps.
            SendPing(++m_pingSeq, connection->Id);
        }
    }
}

// Ids grow with each accepted upgrade, so the largest id among live sessions is the newest.
// Returns 0 when there is none; closing sessions do not count.
int LocalWsBackend::CurrentConnection() const {
    int newest = 0;
    for (const auto& [socket, connection] : m_connections) {
        if (connection->State == Connection::Phase::Open || connection->State == Connection::Phase::AwaitingHello) {
            newest = std::max(newest, connection->Id);
        }
    }
    return newest;
}

int LocalWsBackend::OpenSessionCount() const {
    int count = 0;
    for (const auto& [socket, connection] : m_connections) {
        if (connection->State == Connection::Phase::Open) {
            ++count;
        }
    }
    return count;
}

// An id of 0 means the newest live session. An explicit id can also find a session that is already
// closing, so senders check CloseSent themselves.
LocalWsBackend::Connection* LocalWsBackend::Find(int connectionId) {
    const int id = connectionId == 0 ? CurrentConnection() : connectionId;
    for (auto& [socket, connection] : m_connections) {
        if (connection->Id == id && id != 0 && connection->State != Connection::Phase::Http) {
            return connection.get();
        }
    }
    return nullptr;
}

std::vector<WsReceivedMessage> LocalWsBackend::ReceivedOfType(const std::string& type) const {
    std::vector<WsReceivedMessage> matching;
    for (const auto& message : m_received) {
        // Everything received is recorded, including text that OnMessage turned down, so the
        // nesting check is repeated before parsing.
        if (!Norv::Base::JsonNestingWithin(message.Text)) continue;
        // With exceptions off, bad JSON becomes a discarded value, which fails the is_object test
        // and is skipped.
        const Json json = Json::parse(message.Text, nullptr, false);
        if (json.is_object() && json.contains("type") && json["type"] == type) {
            matching.push_back(message);
        }
    }
    return matching;
}

void LocalWsBackend::OnNewConnection() {
    // One newConnection signal may stand for several waiting sockets, so the queue is drained
    // until it gives null.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        auto connection = std::make_unique<Connection>();
        connection->Socket = socket;
        Connection* raw = connection.get();
        m_connections.emplace(socket, std::move(connection));
        QObject::connect(socket, &QTcpSocket::readyRead, m_context.get(), [this, raw] { OnReadyRead(*raw); });
        // Erasing the entry destroys the Connection, so any reference to it is dead after this
        // runs. abort() can emit disconnected before it returns, so code that calls it must return
        // without touching the connection again. The socket goes through deleteLater because it is
        // still emitting this signal.
        QObject::connect(socket, &QTcpSocket::disconnected, m_context.get(), [this, socket] {
            m_connections.erase(socket);
            socket->deleteLater();
        });
    }
}

void LocalWsBackend::OnReadyRead(Connection& connection) {
    connection.In += connection.Socket->readAll();
    // When the upgrade completes, control falls through to ReadFrames, since the client's first
    // frames may have arrived in the same read as the head.
    if (connection.State == Connection::Phase::Http && !ReadUpgrade(connection)) {
        return;
    }
    ReadFrames(connection);
}

// Returns true only when the connection has switched to WebSocket. False means the head is
// incomplete or the request was refused, and no frames may be read.
bool LocalWsBackend::ReadUpgrade(Connection& connection) {
    const qsizetype end = connection.In.indexOf("\r\n\r\n");
    if (end < 0) {
        // Bounds a head that never ends: more than 65536 bytes without a blank line drops the
        // socket.
        if (connection.In.size() > 64 * 1024) {
            connection.Socket->abort();
        }
        return false;
    }
    const QByteArray head = connection.In.left(end);
    // Removes the head and its four-byte terminator only; whatever follows stays in the buffer for
    // ReadFrames.
    connection.In.remove(0, end + 4);
    const QList<QByteArray> lines = head.split('\n');
    RecordedRequest request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.Method = requestLine.value(0);
    request.Target = requestLine.value(1);
    // A target of "/ws/desktop?x=1" gives the path "/ws/desktop" and the query "x=1". The path
    // check below therefore ignores the query.
    const qsizetype query = request.Target.indexOf('?');
    request.Path = query < 0 ? request.Target : request.Target.left(query);
    request.Query = query < 0 ? QByteArray() : request.Target.mid(query + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // The split is on '\n' alone, so trimming also takes off the '\r' at the end of each line.
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) {
            request.Headers.emplace_back(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
        }
    }
    // Recorded before any check, so refused upgrades show up here as well.
    m_upgrades.push_back(request);

    auto refuse = [&](int status, const char* phrase) {
        connection.Socket->write("HTTP/1.1 " + QByteArray::number(status) + " " + phrase +
                                 "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        connection.Socket->disconnectFromHost();
    };
    const auto key = request.Header("Sec-WebSocket-Key");
    if (request.Path != "/ws/desktop") {
        refuse(404, "Not Found");
        return false;
    }
    if (request.Method != "GET" || !key) {
        refuse(400, "Bad Request");
        return false;
    }
    if (!m_rejections.empty()) {
        const int status = m_rejections.front();
        m_rejections.pop_front();
        refuse(status, status == 401 ? "Unauthorized" : "Refused");
        return false;
    }
    if (m_validator) {
        const auto authorization = request.Header("Authorization");
        const bool bearer = authorization && authorization->startsWith("Bearer ");
        // "Bearer " is seven characters, so "Bearer abc" hands "abc" to the validator. The prefix
        // match is case-sensitive, and a missing header is refused without asking the validator.
        if (!bearer || !m_validator(authorization->mid(7).trimmed().toStdString())) {
            refuse(401, "Unauthorized");
            return false;
        }
    }
    // The client computes the same hash from its own key and fails the handshake if the value
    // differs. The appended constant is fixed by the WebSocket protocol.
    const QByteArray accept =
        QCryptographicHash::hash(*key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
    connection.Socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                             "Sec-WebSocket-Accept: " + accept + "\r\n\r\n");
    // The id and the AwaitingHello state are set before SendAccepted, because a script may close
    // there and move the state on to Closing.
    connection.Id = ++m_nextId;
    connection.State = Connection::Phase::AwaitingHello;
    connection.SessionSubjectId = request.Header("X-Session-Subject-Id").value_or(QByteArray()).toStdString();
    if (!m_scripts.empty()) {
        connection.Script = m_scripts.front();
        m_scripts.pop_front();
    }
    SendAccepted(connection);
    return true;
}

// The script options are tried in order: silence wins over a close, and a close wins over a custom
// first message. After silence or a custom message the connection still waits for the hello and
// can be acknowledged.
void LocalWsBackend::SendAccepted(Connection& connection) {
    const WsHandshakeScript& script = connection.Script;
    if (script.SilentBeforeAccepted) {
        return;
    }
    if (script.CloseBeforeAccepted) {
        WriteClose(connection, *script.CloseBeforeAccepted, "closing before accepting");
        return;
    }
    if (script.FirstMessage) {
        WriteFrame(connection, OpText, QByteArray::fromStdString(*script.FirstMessage), true);
        return;
    }
    Json payload = Json::object();
    payload["serverTime"] = m_clock->GetUtcNow().ToRoundTrip();
    payload["expectHello"] = true;
    payload["helloDeadlineMs"] = m_helloDeadlineMs;
    Json envelope = Json::object();
    envelope["id"] = NewServerId();
    envelope["type"] = "CONNECTION_ACCEPTED";
    envelope["version"] = 1;
    envelope["sentAt"] = m_clock->GetUtcNow().ToRoundTrip();
    envelope["payload"] = payload;
    WriteFrame(connection, OpText, QByteArray::fromStdString(envelope.dump()), true);
}

// Consumes as many whole frames as the buffer holds. An incomplete frame returns with the buffer
// untouched, so its header is parsed again when more bytes arrive.
void LocalWsBackend::ReadFrames(Connection& connection) {
    for (;;) {
        const QByteArray& in = connection.In;
        if (in.size() < 2) {
            return;
        }
        const auto b0 = static_cast<unsigned char>(in[0]);
        const auto b1 = static_cast<unsigned char>(in[1]);
        const bool fin = (b0 & 0x80) != 0;
        const int opcode = b0 & 0x0f;
        const bool masked = (b1 & 0x80) != 0;
        qsizetype offset = 2;
        // Values up to 125 are the length itself; 126 means the next two bytes hold it, and 127
        // the next eight, high byte first. For 300 the bytes are 126, 0x01, 0x2C.
        quint64 length = b1 & 0x7f;
        if (length == 126) {
            if (in.size() < 4) {
                return;
            }
            length = (static_cast<quint64>(static_cast<unsigned char>(in[2])) << 8) | static_cast<unsigned char>(in[3]);
            offset = 4;
        } else if (length == 127) {
            if (in.size() < 10) {
                return;
            }
            length = 0;
            for (int i = 0; i < 8; ++i) {
                length = (length << 8) | static_cast<unsigned char>(in[2 + i]);
            }
            offset = 10;
        }
        // This check has to come before the size sum below: a 64-bit length from the wire could
        // otherwise overflow when cast to qsizetype.
        if (!masked || length > static_cast<quint64>(MaxClientBytes)) {
            // A client must mask its frames, and this one sends nothing that large.
            connection.Socket->abort();
            return;
        }
        if (in.size() < offset + 4 + static_cast<qsizetype>(length)) {
            return;
        }
        const QByteArray mask = in.mid(offset, 4);
        QByteArray payload = in.mid(offset + 4, static_cast<qsizetype>(length));
        for (qsizetype i = 0; i < payload.size(); ++i) {
            // The four mask bytes repeat over the payload, so byte 5 uses mask byte 1. Applying
            // the XOR again undoes the client's masking.
            payload[i] = static_cast<char>(payload[i] ^ mask[i % 4]);
        }
        // The mask and payload are already copied, so the frame can leave the buffer before it is
        // handled and will not be read twice.
        connection.In.remove(0, offset + 4 + static_cast<qsizetype>(length));

        if (opcode == OpClose) {
            int code = 1005;
            std::string reason;
            if (payload.size() >= 2) {
                // The first two payload bytes are the code, high byte first: 0x03 0xE8 is 1000.
                // The rest is the reason text.
                code = (static_cast<unsigned char>(payload[0]) << 8) | static_cast<unsigned char>(payload[1]);
                reason = payload.mid(2).toStdString();
            }
            m_closes.push_back(WsClientClose{connection.Id, code, reason});
            // If this side closed first, the frame is the client's answer, and only the disconnect
            // remains to be done.
            if (!connection.CloseSent) {
                WriteClose(connection, code, reason);
            }
            connection.State = Connection::Phase::Closing;
            connection.Socket->disconnectFromHost();
            return;
        }
        if (opcode == OpPing) {
            // A pong carries the ping's payload back. Control frames leave Message alone, so they
            // may arrive between the fragments of a message.
            WriteFrame(connection, OpPong, payload, true);
            continue;
        }
        if (opcode == OpPong) {
            continue;
        }
        if (opcode == OpText || opcode == OpContinuation) {
            connection.Message += payload;
            // The frame limit alone is not enough: two fragments of 3 MiB each pass it but
            // together exceed the 4 MiB allowed for a message.
            if (connection.Message.size() > MaxClientBytes) {
                connection.Socket->abort();
                return;
            }
            if (fin) {
                // Copied and cleared before the handler runs, so the next message starts from an
                // empty buffer.
                const QByteArray text = connection.Message;
                connection.Message.clear();
                OnMessage(connection, text);
                if (connection.State == Connection::Phase::Closing) {
                    return;
                }
            }
        }
    }
}

// Records the text first, then validates it, then acts by phase: the hello moves AwaitingHello to
// Open, and requests are answered only in Open.
void LocalWsBackend::OnMessage(Connection& connection, const QByteArray& text) {
    m_received.push_back(WsReceivedMessage{connection.Id, text.toStdString()});
    // A message that nests too deep or is no JSON is the client's protocol error, as the backend
    // answers it: the session closes with 1007. A tree that deep would be printed by recursion.
    const std::string_view view(text.constData(), static_cast<std::size_t>(text.size()));
    if (!Norv::Base::JsonNestingWithin(view)) {
        WriteClose(connection, CloseInvalidPayload, "message nests too deep");
        return;
    }
    const Json message = Json::parse(view, nullptr, false);
    if (message.is_discarded()) {
        WriteClose(connection, CloseInvalidPayload, "message is not JSON");
        return;
    }
    // Valid JSON without a text "type" is ignored rather than closed on; it can still be found in
    // m_received.
    if (!message.is_object() || !message.contains("type") || !message["type"].is_string()) {
        return;
    }
    const std::string type = message["type"].get<std::string>();
    const std::string id = message.contains("id") && message["id"].is_string() ? message["id"].get<std::string>() : "";
    if (connection.State == Connection::Phase::AwaitingHello) {
        // Anything sent ahead of the hello is ignored and the session keeps waiting, with no error
        // sent back.
        if (type != "DESKTOP_HELLO") {
            return;
        }
        const WsHandshakeScript& script = connection.Script;
        // The state stays AwaitingHello here, so the session never counts as open and gets no
        // pings.
        if (script.SilentBeforeAck) {
            return;
        }
        if (script.CloseBeforeAck) {
            WriteClose(connection, *script.CloseBeforeAck, "closing before the acknowledgement");
            return;
        }
        connection.State = Connection::Phase::Open;
        // A custom acknowledgement replaces HELLO_ACK and returns at once, so CloseAfterAck has no
        // effect together with it.
        if (script.AckMessage) {
            WriteFrame(connection, OpText, QByteArray::fromStdString(*script.AckMessage), true);
            return;
        }
        Json payload = Json::object();
        payload["sessionSubjectId"] = connection.SessionSubjectId;
        payload["serverEpoch"] = 1;
        Reply(connection, "HELLO_ACK", NewServerId(), payload.dump());
        if (script.CloseAfterAck) {
            WriteClose(connection, *script.CloseAfterAck, "closing right after the handshake");
        }
        return;
    }
    // Holding replies does not affect the hello above. Requests that arrive while held are
    // recorded but not queued for an answer.
    if (connection.State != Connection::Phase::Open || m_repliesHeld) {
        return;
    }
    if (type == "BROKER_SEARCH_REQUEST") {
        const std::string payload = message.contains("payload") ? message["payload"].dump() : "null";
        Reply(connection, m_replyKind.value_or("BROKER_SEARCH_RESPONSE"), id, BrokerSearch(payload));
    } else if (type != "PONG" && !id.empty() && type.ends_with("_REQUEST")) {
        // "_REQUEST" is eight characters, so "ORDER_LIST_REQUEST" becomes "ORDER_LIST_RESPONSE". A
        // set m_replyKind overrides the derived name.
        const std::string kind = type.substr(0, type.size() - 8) + "_RESPONSE";
        Reply(connection, m_replyKind.value_or(kind), id, R"({"status":"OK"})");
    }
}

// All or nothing: the first malformed entry sets error and returns nullopt, and companies read so
// far are discarded. An empty array is valid and gives an empty directory.
std::optional<std::vector<BrokerDirectoryCompany>> LocalWsBackend::LoadBrokerDirectory(const std::string& path,
                                                                                       std::string& error) {
    std::ifstream file(path);
    if (!file) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    // Malformed JSON does not throw here; the discarded value is no array, so it gets the same
    // error as a wrong top-level type.
    const Json document = Json::parse(file, nullptr, false);
    if (!document.is_array()) {
        error = path + ": expected an array of companies";
        return std::nullopt;
    }
    std::vector<BrokerDirectoryCompany> companies;
    for (const auto& entry : document) {
        if (!entry.is_object() || !entry.contains("company") || !entry["company"].is_string() ||
            !entry.contains("servers") || !entry["servers"].is_array()) {
            error = path + ": each company needs \"company\" and \"servers\"";
            return std::nullopt;
        }
        BrokerDirectoryCompany company{entry["company"].get<std::string>(), {}};
        for (const auto& server : entry["servers"]) {
            if (!server.is_object() || !server.contains("name") || !server["name"].is_string() ||
                !server.contains("addresses") || !server["addresses"].is_array()) {
                error = path + ": each server needs \"name\" and \"addresses\"";
                return std::nullopt;
            }
            BrokerDirectoryServer item{server["name"].get<std::string>(), {}};
            for (const auto& address : server["addresses"]) {
                if (!address.is_string()) {
                    error = path + ": addresses are texts";
                    return std::nullopt;
                }
                item.Addresses.push_back(address.get<std::string>());
            }
            company.Servers.push_back(std::move(item));
        }
        companies.push_back(std::move(company));
    }
    return companies;
}

// Matches case-insensitively on substrings. A company name match returns all its servers;
// otherwise only servers whose own names match. In the sample directory "northwind" gives both
// Northwind servers, while "demo" gives one server each from Northwind and Harbor Point. A missing
// keyword matches everything.
std::string LocalWsBackend::BrokerSearch(const std::string& payloadJson) const {
    const Json request = Json::parse(payloadJson, nullptr, false);
    std::string keyword;
    int maxResults = 50;
    if (request.is_object()) {
        if (request.contains("keyword") && request["keyword"].is_string()) {
            keyword = request["keyword"].get<std::string>();
        }
        if (request.contains("maxResults") && request["maxResults"].is_number_integer()) {
            // Negative limits become 0, which ends the loop below before the first company.
            maxResults = std::max(0, request["maxResults"].get<int>());
        }
    }
    const std::string needle = Lower(keyword);
    Json companies = Json::array();
    for (const auto& company : m_directory ? *m_directory : SampleDirectory()) {
        // The limit counts companies, not servers, and the directory's order decides which ones
        // make the cut.
        if (static_cast<int>(companies.size()) >= maxResults) {
            break;
        }
        Json servers = Json::array();
        const bool companyMatches = Lower(company.Name).find(needle) != std::string::npos;
        for (const auto& server : company.Servers) {
            if (companyMatches || Lower(server.Name).find(needle) != std::string::npos) {
                servers.push_back(Json{{"name", server.Name}, {"addresses", server.Addresses}});
            }
        }
        if (!servers.empty()) {
            companies.push_back(Json{{"company", company.Name}, {"servers", servers}});
        }
    }
    Json answer = Json::object();
    answer["keyword"] = keyword;
    answer["serverSearchKey"] = needle;
    answer["status"] = "OK";
    answer["source"] = "local-directory";
    answer["cached"] = false;
    answer["elapsedMs"] = 0;
    answer["companies"] = companies;
    answer["errorCode"] = nullptr;
    answer["message"] = nullptr;
    return answer.dump();
}

// The request's id is passed in for answers, so the client can pair them up; the hello
// acknowledgement gets a fresh server id instead.
void LocalWsBackend::Reply(Connection& connection, const std::string& type, const std::string& id,
                           const std::string& payload) {
    Json envelope = Json::object();
    envelope["id"] = id;
    envelope["type"] = type;
    envelope["version"] = 1;
    envelope["sentAt"] = m_clock->GetUtcNow().ToRoundTrip();
    // Parsed back from text so that the payload is nested as JSON rather than sent as a quoted
    // string.
    envelope["payload"] = Json::parse(payload, nullptr, false);
    WriteFrame(connection, OpText, QByteArray::fromStdString(envelope.dump()), true);
}

// Returns false when no session matches or a close frame has already been sent. A fragmentBytes of
// 0 sends a single frame.
bool LocalWsBackend::SendText(const std::string& text, std::size_t fragmentBytes, int connectionId) {
    Connection* connection = Find(connectionId);
    if (connection == nullptr || connection->CloseSent) {
        return false;
    }
    const QByteArray data = QByteArray::fromStdString(text);
    if (fragmentBytes == 0 || data.size() <= static_cast<qsizetype>(fragmentBytes)) {
        WriteFrame(*connection, OpText, data, true);
        return true;
    }
    const auto step = static_cast<qsizetype>(fragmentBytes);
    for (qsizetype offset = 0; offset < data.size(); offset += step) {
        const bool last = offset + step >= data.size();
        // Only the first piece carries the text opcode and only the last has fin set. Ten bytes
        // with fragmentBytes 4 go out as 4, 4 and 2. A cut may fall inside a UTF-8 character,
        // which the protocol allows because text is judged as a whole message.
        WriteFrame(*connection, offset == 0 ? OpText : OpContinuation, data.mid(offset, step), last);
    }
    return true;
}

bool LocalWsBackend::SendEnvelope(const std::string& type, const std::string& payloadJson, std::optional<std::string> id,
                                  int connectionId) {
    Json envelope = Json::object();
    if (id) {
        // No id leaves the field out, an empty one asks for a fresh server id, and any other text
        // is sent as given. SendPing relies on the empty case.
        envelope["id"] = id->empty() ? NewServerId() : *id;
    }
    envelope["type"] = type;
    envelope["version"] = 1;
    envelope["sentAt"] = m_clock->GetUtcNow().ToRoundTrip();
    envelope["payload"] = Json::parse(payloadJson, nullptr, false);
    return SendText(envelope.dump(), 0, connectionId);
}

bool LocalWsBackend::SendPing(std::optional<std::int64_t> seq, int connectionId) {
    Json payload = Json::object();
    payload["serverTime"] = m_clock->GetUtcNow().ToRoundTrip();
    // A ping without a number still carries "seq", as null.
    payload["seq"] = seq ? Json(*seq) : Json(nullptr);
    return SendEnvelope("PING", payload.dump(), std::string(), connectionId);
}

// Only starts the closing handshake. The socket stays connected until the client's close frame
// reaches ReadFrames, or the client disconnects.
bool LocalWsBackend::CloseSession(int code, const std::string& reason, int connectionId) {
    Connection* connection = Find(connectionId);
    if (connection == nullptr || connection->CloseSent) {
        return false;
    }
    WriteClose(*connection, code, reason);
    return true;
}

bool LocalWsBackend::DropSession(int connectionId) {
    Connection* connection = Find(connectionId);
    if (connection == nullptr) {
        return false;
    }
    // Cuts the connection without a close frame, so the client sees a lost connection. The
    // Connection pointer must not be used after this.
    connection->Socket->abort();
    return true;
}

// Frames from a server go out unmasked, so the second byte is the length alone, in the shortest of
// the three forms: 125 takes one byte, 300 takes 126 plus two bytes, and 65536 takes 127 plus
// eight.
void LocalWsBackend::WriteFrame(Connection& connection, int opcode, const QByteArray& payload, bool fin) {
    QByteArray frame;
    frame.append(static_cast<char>((fin ? 0x80 : 0x00) | opcode));
    const auto length = static_cast<quint64>(payload.size());
    if (length < 126) {
        frame.append(static_cast<char>(length));
    } else if (length <= 0xffff) {
        frame.append(static_cast<char>(126));
        frame.append(static_cast<char>((length >> 8) & 0xff));
        frame.append(static_cast<char>(length & 0xff));
    } else {
        frame.append(static_cast<char>(127));
        for (int shift = 56; shift >= 0; shift -= 8) {
            frame.append(static_cast<char>((length >> shift) & 0xff));
        }
    }
    frame.append(payload);
    connection.Socket->write(frame);
}

void LocalWsBackend::WriteClose(Connection& connection, int code, const std::string& reason) {
    QByteArray payload;
    // The code goes high byte first, so 1007 becomes 0x03 0xEF.
    payload.append(static_cast<char>((code >> 8) & 0xff));
    payload.append(static_cast<char>(code & 0xff));
    payload.append(QByteArray::fromStdString(reason));
    WriteFrame(connection, OpClose, payload, true);
    // Both are set together: CloseSent blocks further sends, and Closing makes ReadFrames stop
    // after the current message.
    connection.CloseSent = true;
    connection.State = Connection::Phase::Closing;
}

std::string LocalWsBackend::NewServerId() {
    return "srv_" + std::to_string(++m_nextMessage);
}

} // namespace Norv::Vorerev::Tools::Backend
