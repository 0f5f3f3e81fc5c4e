/*
 * Plays a sign-in and update backend over plain HTTP on the loopback address, keeping pairings,
 * sessions, scripts and received requests in memory. A connection carries one request:
 * OnNewConnection tracks the socket, OnReadyRead buffers until head and body are complete, Handle
 * records the request and picks a scripted or routed reply, and Send writes it and closes. A
 * device login creates a pairing, the approval page or a direct call settles it, and a poll turns
 * an approved one into a session, whose tokens Authorize and Refresh check. Qt signals drive the
 * work, so an event loop must run.
 */
#include "Norv/Vorerev/Tools/Backend/LocalBackendServer.h"

#include "Norv/Base/JsonNesting.h"

#include <QHostAddress>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <sstream>

namespace Norv::Vorerev::Tools::Backend {

using Json = nlohmann::ordered_json;
using Norv::Base::Instant;

namespace {

// Checked while the blank line that ends the head is still missing; more than 65536 buffered bytes
// then bring a 431.
constexpr qsizetype MaxHeadBytes = 64 * 1024;
// Caps the declared Content-Length on ordinary paths; exactly 1048576 still passes, one more
// brings a 413.
constexpr qsizetype MaxBodyBytes = 1024 * 1024;
// Envelopes carry the support bundle (up to 19 MiB) and their own items.
constexpr qsizetype MaxEnvelopeBytes = 20 * 1024 * 1024;

// A status without an entry, such as 431, gets an empty phrase, and Send then writes the number
// followed by a space. A script can override the phrase through ReasonPhrase.
QByteArray StandardPhrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 413: return "Payload Too Large";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return {};
    }
}

// Each random byte becomes two digits, high half first, so the text is twice as long as the count:
// RandomHex(8) gives 16 characters, and a value of 171 (0xAB) adds "ab".
std::string RandomHex(int bytes) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < bytes; ++i) {
        const auto value = QRandomGenerator::system()->bounded(256);
        text += Hex[value >> 4];
        text += Hex[value & 0x0F];
    }
    return text;
}

// Builds codes of the form XXXX-XXXX. The alphabet leaves out I, O, 0 and 1, which are easily
// confused when a person types the code.
std::string NewPairingCode() {
    static constexpr char Alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::string code;
    for (int i = 0; i < 8; ++i) {
        if (i == 4) {
            code += '-';
        }
        // The array's size counts the closing null character, so one is taken off; bounded()
        // excludes its upper limit, which leaves indexes 0 to 31.
        code += Alphabet[QRandomGenerator::system()->bounded(static_cast<int>(sizeof(Alphabet) - 1))];
    }
    return code;
}

// The first pair whose decoded key matches wins. A key without "=" yields an empty string, while a
// missing key yields nullopt, so callers can tell the two apart.
std::optional<std::string> QueryValue(const QByteArray& query, const QByteArray& name, bool formEncoded = false) {
    for (const QByteArray& pair : query.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        const QByteArray key = eq < 0 ? pair : pair.left(eq);
        if (QByteArray::fromPercentEncoding(key) != name) {
            continue;
        }
        QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        if (formEncoded) {
            // Must come before percent-decoding, or an encoded plus would turn into a space too:
            // "a%2Bb+c" becomes "a%2Bb c" and then "a+b c". Query strings skip this step, so a
            // literal plus in them stays a plus.
            value.replace('+', ' ');
        }
        return QByteArray::fromPercentEncoding(value).toStdString();
    }
    return std::nullopt;
}

// Escapes both kinds of quotes as well, because ApprovePage puts the result inside quoted
// attributes.
std::string HtmlEscape(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            case '\'': escaped += "&#39;"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

// Cuts the text at the first "+" or "-", then reads the dotted pieces as numbers: "1.4.2-beta+7"
// gives 1, 4, 2. Pre-release and build suffixes therefore play no part in comparisons.
std::vector<long> VersionParts(std::string_view version) {
    const auto cut = version.find_first_of("+-");
    version = version.substr(0, cut);
    std::vector<long> parts;
    std::string piece;
    std::istringstream stream{std::string(version)};
    while (std::getline(stream, piece, '.')) {
        try {
            parts.push_back(std::stol(piece));
        } catch (const std::exception&) {
            // A piece that does not start with a number, or is too large for a long, counts as 0,
            // so the later pieces keep their positions.
            parts.push_back(0);
        }
    }
    return parts;
}

bool VersionLess(std::string_view a, std::string_view b) {
    auto left = VersionParts(a);
    auto right = VersionParts(b);
    // Both lists are padded with zeros to one length, since a shorter list would otherwise sort
    // before a longer one with the same start. That makes "1.2" equal to "1.2.0", while "1.9" is
    // less than "1.10" because numbers are compared, not text.
    const std::size_t size = std::max(left.size(), right.size());
    left.resize(size, 0);
    right.resize(size, 0);
    return left < right;
}

// A body that nests too deep is refused like a malformed one, before a tree is built.
std::optional<Json> ParseJson(const QByteArray& body) {
    if (!Norv::Base::JsonNestingWithin(std::string_view(body.constData(), static_cast<std::size_t>(body.size())))) {
        return std::nullopt;
    }
    try {
        return Json::parse(body.constBegin(), body.constEnd());
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

// A member that is absent, null or of another type gives nullopt, so callers handle these cases
// alike. An empty string is returned as such and needs its own check.
std::optional<std::string> JsonText(const Json& object, const char* name) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

} // namespace

ScriptedReply ScriptedReply::Json(int status, QByteArray body) {
    ScriptedReply reply;
    reply.Status = status;
    reply.Body = std::move(body);
    return reply;
}

// The "code" member is written in every case, as null when no code is given, while "message" is
// left out when absent.
ScriptedReply ScriptedReply::Error(int status, std::optional<std::string> code, std::optional<std::string> message) {
    // The full type name is needed here: inside this class, Json means the factory method above
    // and hides the alias.
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["code"] = code ? nlohmann::ordered_json(*code) : nlohmann::ordered_json(nullptr);
    if (message) {
        body["message"] = *message;
    }
    return Json(status, QByteArray::fromStdString(body.dump()));
}

ScriptedReply ScriptedReply::Text(int status, QByteArray body, QByteArray contentType) {
    ScriptedReply reply = Json(status, std::move(body));
    reply.ContentType = std::move(contentType);
    return reply;
}

// Handle leaves the socket open and sends nothing. Such a request is not kept for ReleaseHeld; it
// waits until the client gives up or Close aborts the connection.
ScriptedReply ScriptedReply::Held() {
    ScriptedReply reply;
    reply.Hold = true;
    return reply;
}

// Handle aborts the connection without routing the request, so server state stays as it was.
ScriptedReply ScriptedReply::Dropped() {
    ScriptedReply reply;
    reply.Drop = true;
    return reply;
}

// The request is routed at once and changes state, but its real answer waits in m_held until
// ReleaseHeld sends it.
ScriptedReply ScriptedReply::HeldAfterHandling() {
    ScriptedReply reply = Held();
    reply.AfterHandling = true;
    return reply;
}

// The request takes effect and its answer is then thrown away. On the refresh path, for example,
// the tokens are replaced while the client still holds the old pair.
ScriptedReply ScriptedReply::DroppedAfterHandling() {
    ScriptedReply reply = Dropped();
    reply.AfterHandling = true;
    return reply;
}

// QPointer turns null when the socket is deleted, so an answer may outlive its client and
// ReleaseHeld can detect that.
struct LocalBackendServer::HeldAnswer {
    QPointer<QTcpSocket> Socket;
    ScriptedReply Answer;
};

// Lives in m_connections from accept to disconnect. Handled becomes true once a reply has been
// chosen or the request refused, and bytes that arrive later are thrown away.
struct LocalBackendServer::Connection {
    QByteArray Buffer;
    bool Handled = false;
    bool ApprovalPage = false;
};

// Status starts as PENDING and moves once, to APPROVED, CANCELLED or EXPIRED. Delivered is set
// when a poll has handed out the tokens; after that, polls treat the code as unknown.
struct LocalBackendServer::Pairing {
    std::string Code;
    std::string RequestId;
    std::string InstallId;
    std::optional<std::string> DeviceName;
    Instant ExpiresAt;
    std::string Status = "PENDING";
    bool Delivered = false;
};

// Refresh replaces both tokens and their expiry times in place, while SessionId stays the same. A
// revoked session keeps its entry, so its tokens can be answered as revoked rather than unknown.
struct LocalBackendServer::Session {
    std::string SessionId;
    std::string UserSubjectId;
    std::string DeviceSubjectId;
    std::string AccessToken;
    Instant AccessExpiresAt;
    std::string RefreshToken;
    Instant RefreshExpiresAt;
    Instant LastSeenAt;
    bool Revoked = false;
};

// The implicit constructor lets handlers return what the ScriptedReply factories produce. It adds
// no fields, so nothing is lost when Handle copies an Answer back into a ScriptedReply.
struct LocalBackendServer::Answer : ScriptedReply {
    Answer() = default;
    Answer(ScriptedReply reply) : ScriptedReply(std::move(reply)) {}  // NOLINT: implicit by design
};

LocalBackendServer::LocalBackendServer(std::shared_ptr<Norv::Base::ITimeProvider> clock)
    : m_clock(std::move(clock)),
      m_server(std::make_unique<QTcpServer>()),
      m_pageServer(std::make_unique<QTcpServer>()) {
    QObject::connect(m_server.get(), &QTcpServer::newConnection, [this] { OnNewConnection(m_server.get(), false); });
    QObject::connect(m_pageServer.get(), &QTcpServer::newConnection,
                     [this] { OnNewConnection(m_pageServer.get(), true); });
}

LocalBackendServer::~LocalBackendServer() {
    Close();
}

// Binds to loopback only. With port 0 Qt picks a free port, so read Port() or BaseUrl() after this
// call has succeeded. Returns false if the port cannot be taken.
bool LocalBackendServer::Listen(std::uint16_t port) {
    return m_server->listen(QHostAddress::LocalHost, port);
}

bool LocalBackendServer::ListenApprovalPage(std::uint16_t port) {
    return m_pageServer->listen(QHostAddress::LocalHost, port);
}

// A result of 0 means the page server is not running; CreateDeviceLogin relies on that to choose
// which approval link it hands out.
std::uint16_t LocalBackendServer::ApprovalPagePort() const {
    return m_pageServer->isListening() ? m_pageServer->serverPort() : 0;
}

std::string LocalBackendServer::ApprovalPageUrl() const {
    return "http://127.0.0.1:" + std::to_string(ApprovalPagePort()) + "/device/auth";
}

void LocalBackendServer::Close() {
    m_server->close();
    m_pageServer->close();
    for (auto& [socket, connection] : m_connections) {
        // Signals must be cut before abort(), which emits disconnected: the handler from
        // OnNewConnection would erase this entry from m_connections while the loop is walking over
        // it.
        socket->disconnect();
        socket->abort();
        socket->deleteLater();
    }
    m_connections.clear();
    m_held.clear();
}

std::uint16_t LocalBackendServer::Port() const {
    return m_server->serverPort();
}

std::string LocalBackendServer::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(Port()) + "/";
}

// Queues the reply for an exact method and path, without the query. Each matching request uses up
// one copy in order, then routing resumes. The same queue serves both ports.
void LocalBackendServer::Script(const QByteArray& method, const QByteArray& path, ScriptedReply reply, int times) {
    auto& queue = m_scripts[{method, path}];
    for (int i = 0; i < times; ++i) {
        queue.push_back(reply);
    }
}

void LocalBackendServer::ClearScripts() {
    m_scripts.clear();
}

int LocalBackendServer::ReleaseHeld() {
    // The list is taken out first, so the loop works on its own copy and answers whose client has
    // gone are dropped along with the rest.
    auto held = std::move(m_held);
    m_held.clear();
    int sent = 0;
    for (const auto& answer : held) {
        if (answer->Socket && answer->Socket->state() == QAbstractSocket::ConnectedState) {
            Send(answer->Socket, answer->Answer);
            ++sent;
        }
    }
    return sent;
}

// Counts what Handle recorded, including scripted, held and dropped requests. The query is not
// compared, so polls for different codes add up.
int LocalBackendServer::CountOf(const QByteArray& method, const QByteArray& path) const {
    return static_cast<int>(std::count_if(m_requests.begin(), m_requests.end(), [&](const RecordedRequest& r) {
        return r.Method == method && r.Path == path;
    }));
}

void LocalBackendServer::SetVersionInfo(std::string minimumSupported, std::string latest,
                                        std::optional<std::string> downloadUrl) {
    m_minimumVersion = std::move(minimumSupported);
    m_latestVersion = std::move(latest);
    m_downloadUrl = std::move(downloadUrl);
}

std::string LocalBackendServer::ReleaseFeedUrl() const {
    return BaseUrl() + "updates/releases.json";
}

std::string LocalBackendServer::ReleasePackageUrl(const std::string& name) const {
    return BaseUrl() + "updates/packages/" + name;
}

// The method is checked first, so a POST to an unknown release path gets 405 rather than 404. The
// feed path also gives 404 until a feed has been set.
LocalBackendServer::Answer LocalBackendServer::ReleaseFile(const RecordedRequest& request) {
    static const QByteArray PackagePrefix = "/updates/packages/";
    if (request.Method != "GET") {
        return ScriptedReply::Error(405, std::string("request.method-not-allowed"), std::string("Method not allowed."));
    }
    if (request.Path == "/updates/releases.json" && m_releaseFeed) {
        return ScriptedReply::Json(200, *m_releaseFeed);
    }
    if (request.Path.startsWith(PackagePrefix)) {
        // The rest of the path is the key as sent, without percent-decoding, so
        // "/updates/packages/a.zip" looks up "a.zip".
        const auto it = m_releasePackages.find(request.Path.mid(PackagePrefix.size()).toStdString());
        if (it != m_releasePackages.end()) {
            return ScriptedReply::Text(200, it->second, "application/zip");
        }
    }
    return ScriptedReply::Error(404, std::string("not-found"), std::string("No such release file."));
}

void LocalBackendServer::OnNewConnection(QTcpServer* server, bool approvalPage) {
    // One newConnection signal may stand for several waiting clients, so the loop takes them until
    // none is left.
    while (QTcpSocket* socket = server->nextPendingConnection()) {
        auto connection = std::make_unique<Connection>();
        connection->ApprovalPage = approvalPage;
        m_connections.emplace(socket, std::move(connection));
        QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] { OnReadyRead(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, [this, socket] {
            // Frees the Connection at once, but the socket only later, because it is still in the
            // middle of emitting this signal.
            m_connections.erase(socket);
            socket->deleteLater();
        });
    }
}

void LocalBackendServer::OnReadyRead(QTcpSocket* socket) {
    const auto it = m_connections.find(socket);
    if (it == m_connections.end() || it->second->Handled) {
        // Reading and discarding keeps late bytes from piling up in the socket after the request
        // has been answered.
        socket->readAll();
        return;
    }
    Connection& connection = *it->second;
    // A request may arrive in pieces. Until it is complete, the method returns with the bytes kept
    // in Buffer, and the next readyRead parses the head again from the start.
    connection.Buffer += socket->readAll();
    const qsizetype headEnd = connection.Buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (connection.Buffer.size() > MaxHeadBytes) {
            connection.Handled = true;
            Send(socket, ScriptedReply::Error(431, std::string("request.too-large")));
        }
        return;
    }
    const QList<QByteArray> lines = connection.Buffer.left(headEnd).split('\n');
    RecordedRequest request;
    // The head is split at "\n", so trimming removes the "\r" left on each line. Exactly three
    // parts are expected, as in "GET /v1/me HTTP/1.1"; a doubled space yields a fourth, empty part
    // and a 400.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3) {
        connection.Handled = true;
        Send(socket, ScriptedReply::Error(400, std::string("request.malformed")));
        return;
    }
    request.Method = requestLine[0];
    request.Target = requestLine[1];
    const qsizetype question = request.Target.indexOf('?');
    // Routing, scripts and CountOf compare Path alone, so the query is split off here and kept
    // apart.
    request.Path = question < 0 ? request.Target : request.Target.left(question);
    request.Query = question < 0 ? QByteArray() : request.Target.mid(question + 1);
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            continue;
        }
        QByteArray name = line.left(colon).trimmed();
        QByteArray value = line.mid(colon + 1).trimmed();
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            // A length that is not a number reads as 0, the same as a missing header, and the
            // request is then handled with an empty body.
            contentLength = value.toLongLong();
        }
        request.Headers.emplace_back(std::move(name), std::move(value));
    }
    const qsizetype bodyLimit = IsEnvelopePath(request.Path) ? MaxEnvelopeBytes : MaxBodyBytes;
    // The declared length decides, so an oversized request is refused as soon as its head is in,
    // without buffering the body first.
    if (contentLength < 0 || contentLength > bodyLimit) {
        connection.Handled = true;
        Send(socket, ScriptedReply::Error(413, std::string("request.too-large")));
        return;
    }
    // The 4 is the length of the blank-line marker. With headEnd at 120 and a Content-Length of
    // 50, the body starts at 124 and 174 bytes must be buffered; anything beyond them is cut off.
    const qsizetype bodyStart = headEnd + 4;
    if (connection.Buffer.size() - bodyStart < contentLength) {
        return;
    }
    request.Body = connection.Buffer.mid(bodyStart, contentLength);
    // Must be set before Handle runs: a dropped reply aborts the socket, which fires the
    // disconnected handler and frees this Connection, leaving the reference dangling.
    connection.Handled = true;
    Handle(socket, std::move(request));
}

void LocalBackendServer::Handle(QTcpSocket* socket, RecordedRequest request) {
    // Recorded before a reply is chosen, so scripted and unanswered requests show up too. Those
    // refused in OnReadyRead as malformed or too large do not get this far.
    m_requests.push_back(request);
    const auto connection = m_connections.find(socket);
    const bool approvalPage = connection != m_connections.end() && connection->second->ApprovalPage;
    ScriptedReply reply;
    const auto script = m_scripts.find({request.Method, request.Path});
    // A queue that has run empty stays in the map, so it must count as having no script.
    if (script != m_scripts.end() && !script->second.empty()) {
        reply = script->second.front();
        script->second.erase(script->second.begin());
    } else {
        reply = approvalPage ? RouteApprovalPage(request) : Route(request);
    }
    if (reply.AfterHandling) {
        // Routing runs here for its effect on state. For a hold, the answer is stored; for a drop,
        // it is discarded and the abort below follows. With neither flag, the scripted reply is
        // still the one sent.
        ScriptedReply answer = approvalPage ? RouteApprovalPage(request) : Route(request);
        if (reply.Hold) {
            m_held.push_back(std::make_unique<HeldAnswer>(HeldAnswer{QPointer<QTcpSocket>(socket), std::move(answer)}));
            return;
        }
    }
    if (reply.Hold) {
        return;
    }
    if (reply.Drop) {
        socket->abort();
        return;
    }
    if (reply.DelayMs > 0) {
        QPointer<QTcpSocket> guarded(socket);
        // The socket is the timer's context object, so the callback is cancelled if the socket is
        // deleted first. The reply is captured by value because the local one is gone by then.
        QTimer::singleShot(reply.DelayMs, socket, [this, guarded, reply] {
            if (guarded) {
                Send(guarded, reply);
            }
        });
        return;
    }
    Send(socket, reply);
}

void LocalBackendServer::Send(QTcpSocket* socket, const ScriptedReply& reply) {
    const QByteArray phrase = reply.ReasonPhrase ? *reply.ReasonPhrase : StandardPhrase(reply.Status);
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.Status) + " " + phrase + "\r\n";
    // These statuses must not carry a body, so both the length header and the body are left out.
    const bool noBody = reply.Status == 204 || reply.Status == 304;
    if (!noBody) {
        if (!reply.Body.isEmpty() && !reply.ContentType.isEmpty()) {
            out += "Content-Type: " + reply.ContentType + "\r\n";
        }
        // States the full size even when CutAfter shortens the body: with a body of 100 bytes and
        // CutAfter 40, the client is promised 100, receives 40 and then sees the connection close.
        out += "Content-Length: " + QByteArray::number(reply.Body.size()) + "\r\n";
    }
    for (const auto& [name, value] : reply.Headers) {
        out += name + ": " + value + "\r\n";
    }
    out += "Connection: close\r\n\r\n";
    if (!noBody) {
        out += reply.CutAfter ? reply.Body.left(*reply.CutAfter) : reply.Body;
    }
    socket->write(out);
    // Qt closes the connection only after the pending bytes have been written, unlike abort(),
    // which would discard them.
    socket->disconnectFromHost();
}

// The text is pasted into the wrapper unparsed, so it must already be valid JSON: {"a":1} becomes
// the value of "data". Error replies do not pass through here and keep their own shape.
LocalBackendServer::Answer LocalBackendServer::Ok(const std::string& json) const {
    if (!m_wrap) {
        return ScriptedReply::Json(200, QByteArray::fromStdString(json));
    }
    const std::string wrapped = R"({"success":true,"data":)" + json + R"(,"code":null,"message":null})";
    return ScriptedReply::Json(200, QByteArray::fromStdString(wrapped));
}

// Envelope and release paths are matched by pattern or prefix before the table of exact paths is
// searched.
LocalBackendServer::Answer LocalBackendServer::Route(const RecordedRequest& request) {
    struct Endpoint {
        const char* Method;
        const char* Path;
        Answer (LocalBackendServer::*Handler)(const RecordedRequest&);
    };
    static const Endpoint endpoints[] = {
        {"POST", "/v1/device-login/create", &LocalBackendServer::CreateDeviceLogin},
        {"GET", "/v1/device-login/status", &LocalBackendServer::PollDeviceLogin},
        {"POST", "/v1/auth/refresh", &LocalBackendServer::Refresh},
        {"POST", "/v1/auth/logout", &LocalBackendServer::Logout},
        {"GET", "/v1/desktop/session/validate", &LocalBackendServer::ValidateSession},
        {"GET", "/v1/me", &LocalBackendServer::Me},
        {"GET", "/v1/desktop/config", &LocalBackendServer::DesktopConfig},
        {"GET", "/v1/desktop/version/check", &LocalBackendServer::VersionCheck},
        {"GET", "/device/approve", &LocalBackendServer::ApprovePage},
        {"POST", "/device/approve", &LocalBackendServer::ApproveForm},
    };
    if (IsEnvelopePath(request.Path)) {
        return request.Method == "POST"
                   ? Envelope(request)
                   : ScriptedReply::Error(405, std::string("request.method-not-allowed"), std::string("Method not allowed."));
    }
    if (request.Path.startsWith("/updates/")) {
        return ReleaseFile(request);
    }
    // Remembers that the path matched under another method, which separates a 405 from a 404. The
    // search must go on after such a match, because /device/approve is listed twice.
    bool pathKnown = false;
    for (const auto& endpoint : endpoints) {
        if (request.Path == endpoint.Path) {
            pathKnown = true;
            if (request.Method == endpoint.Method) {
                return (this->*endpoint.Handler)(request);
            }
        }
    }
    if (pathKnown) {
        return ScriptedReply::Error(405, std::string("request.method-not-allowed"), std::string("Method not allowed."));
    }
    return ScriptedReply::Error(404, std::string("not-found"), std::string("No such endpoint."));
}

// The closing slash is required: "/api/1/envelope/" matches and "/api/1/envelope" does not.
// OnReadyRead also uses this test to grant the larger body limit.
bool LocalBackendServer::IsEnvelopePath(const QByteArray& path) {
    static const QRegularExpression pattern(QStringLiteral("^/api/[A-Za-z0-9_-]+/envelope/$"));
    return pattern.match(QString::fromLatin1(path)).hasMatch();
}

// Includes envelopes that were answered with an error, since requests are recorded before routing.
std::vector<RecordedRequest> LocalBackendServer::EnvelopeRequests() const {
    std::vector<RecordedRequest> envelopes;
    for (const auto& request : m_requests) {
        if (request.Method == "POST" && IsEnvelopePath(request.Path)) {
            envelopes.push_back(request);
        }
    }
    return envelopes;
}

// The crash-report service's intake: a key in the auth header, then the envelope's event id back.
LocalBackendServer::Answer LocalBackendServer::Envelope(const RecordedRequest& request) {
    const auto auth = request.Header("X-Sentry-Auth");
    if (!auth || !auth->contains("sentry_key=")) {
        return ScriptedReply::Json(401, R"({"detail":"missing authorization information"})");
    }
    // Only the first line is parsed, as the envelope's header; without a line break the whole body
    // is taken as that line.
    const qsizetype lineEnd = request.Body.indexOf('\n');
    const std::string headerText = request.Body.left(lineEnd < 0 ? request.Body.size() : lineEnd).toStdString();
    // Parsing runs with exceptions off and marks bad input as discarded. Text that nests too deep
    // is given the same mark, so one check below covers both.
    const auto header = Norv::Base::JsonNestingWithin(headerText) ? nlohmann::json::parse(headerText, nullptr, false)
                                                                  : nlohmann::json(nlohmann::json::value_t::discarded);
    if (header.is_discarded() || !header.is_object()) {
        return ScriptedReply::Json(400, R"({"detail":"invalid envelope header"})");
    }
    nlohmann::json answer = nlohmann::json::object();
    // The id is optional: without a string event_id the reply is still 200, with an empty object.
    if (header.contains("event_id") && header["event_id"].is_string()) {
        answer["id"] = header["event_id"];
    }
    return ScriptedReply::Json(200, QByteArray::fromStdString(answer.dump()));
}

// The page's port serves the page and nothing of the API.
LocalBackendServer::Answer LocalBackendServer::RouteApprovalPage(const RecordedRequest& request) {
    if (request.Path != "/device/auth") {
        return ScriptedReply::Text(404, "<!doctype html><html><body><p>Not found.</p></body></html>");
    }
    if (request.Method == "GET") {
        return ApprovePage(request);
    }
    if (request.Method == "POST") {
        return ApproveForm(request);
    }
    return ScriptedReply::Text(405, "<!doctype html><html><body><p>Method not allowed.</p></body></html>");
}

// The caller gets a reference into m_sessions. It stays valid as other sessions are added, because
// the map holds pointers rather than the sessions themselves.
LocalBackendServer::Session& LocalBackendServer::NewSession(const std::string& userSubjectId,
                                                            const std::string& deviceSubjectId) {
    auto session = std::make_unique<Session>();
    const Instant now = m_clock->GetUtcNow();
    session->SessionId = "sess_" + RandomHex(8);
    session->UserSubjectId = userSubjectId;
    session->DeviceSubjectId = deviceSubjectId;
    session->AccessToken = "at_" + RandomHex(24);
    session->AccessExpiresAt = now + m_accessLifetime;
    session->RefreshToken = "rt_" + RandomHex(24);
    session->RefreshExpiresAt = now + m_refreshLifetime;
    session->LastSeenAt = now;
    // Taken before the move, after which the local pointer is empty.
    Session& stored = *session;
    m_sessions.emplace(session->SessionId, std::move(session));
    return stored;
}

IssuedSession LocalBackendServer::ToIssued(const Session& session) const {
    return IssuedSession{session.AccessToken,  session.AccessExpiresAt, session.RefreshToken,
                         session.RefreshExpiresAt, session.SessionId, session.UserSubjectId,
                         session.DeviceSubjectId};
}

// Creates a session directly, without a pairing. The counter is shared with PollDeviceLogin, so
// each session gets a user of its own.
IssuedSession LocalBackendServer::IssueSession(const std::string& deviceSubjectId) {
    return ToIssued(NewSession("user-" + std::to_string(m_nextUser++), deviceSubjectId));
}

// Returns a snapshot that later refreshes do not change. Revoked and expired sessions are found as
// well.
std::optional<IssuedSession> LocalBackendServer::FindSession(const std::string& sessionId) const {
    const auto it = m_sessions.find(sessionId);
    if (it == m_sessions.end()) {
        return std::nullopt;
    }
    return ToIssued(*it->second);
}

// Unlike Authorize, this leaves LastSeenAt alone. The moment of expiry already counts as expired,
// and a token replaced by a refresh matches no session.
bool LocalBackendServer::IsAccessTokenValid(const std::string& accessToken) const {
    for (const auto& [id, session] : m_sessions) {
        if (session->AccessToken == accessToken) {
            return !session->Revoked && m_clock->GetUtcNow() < session->AccessExpiresAt;
        }
    }
    return false;
}

// Marks the session instead of removing it, so both of its tokens are then answered with
// auth.session-revoked. An unknown id is ignored.
void LocalBackendServer::RevokeSession(const std::string& sessionId) {
    if (const auto it = m_sessions.find(sessionId); it != m_sessions.end()) {
        it->second->Revoked = true;
    }
}

// The shared gate for approving, cancelling and expiring: it returns a pairing only while it can
// still change. It may itself set EXPIRED, so each caller fails for a code that has run out or was
// already settled.
LocalBackendServer::Pairing* LocalBackendServer::PendingPairing(const std::string& pairingCode) {
    const auto it = m_pairings.find(pairingCode);
    if (it == m_pairings.end() || it->second->Status != "PENDING") {
        return nullptr;
    }
    // A code that ran out cannot be approved late.
    if (m_clock->GetUtcNow() >= it->second->ExpiresAt) {
        it->second->Status = "EXPIRED";
        return nullptr;
    }
    return it->second.get();
}

bool LocalBackendServer::ApprovePairing(const std::string& pairingCode) {
    Pairing* pairing = PendingPairing(pairingCode);
    if (pairing == nullptr) {
        return false;
    }
    pairing->Status = "APPROVED";
    return true;
}

bool LocalBackendServer::CancelPairing(const std::string& pairingCode) {
    Pairing* pairing = PendingPairing(pairingCode);
    if (pairing == nullptr) {
        return false;
    }
    pairing->Status = "CANCELLED";
    return true;
}

// Ends a pairing ahead of its time. For one that has already run out the result is false, although
// its status is EXPIRED either way.
bool LocalBackendServer::ExpirePairing(const std::string& pairingCode) {
    Pairing* pairing = PendingPairing(pairingCode);
    if (pairing == nullptr) {
        return false;
    }
    pairing->Status = "EXPIRED";
    return true;
}

// Lists settled and delivered pairings too, not just the pending ones.
std::vector<std::string> LocalBackendServer::PairingCodes() const {
    std::vector<std::string> codes;
    for (const auto& [code, pairing] : m_pairings) {
        codes.push_back(code);
    }
    return codes;
}

// Returns the session, or nullptr with refusal filled in; refusal is left untouched on success.
// The pointer belongs to m_sessions.
LocalBackendServer::Session* LocalBackendServer::Authorize(const RecordedRequest& request, Answer& refusal) {
    const auto header = request.Header("Authorization");
    if (!header || !header->startsWith("Bearer ")) {
        refusal = ScriptedReply::Error(401, std::string("auth.token-invalid"), std::string("Missing bearer token."));
        return nullptr;
    }
    // Skips the 7 characters of "Bearer ", which is matched with exact case.
    const std::string token = header->mid(7).trimmed().toStdString();
    for (auto& [id, session] : m_sessions) {
        if (session->AccessToken != token) {
            continue;
        }
        // Tested before expiry, so a session that is both revoked and expired is reported as
        // revoked.
        if (session->Revoked) {
            refusal = ScriptedReply::Error(401, std::string("auth.session-revoked"), std::string("Session revoked."));
            return nullptr;
        }
        if (m_clock->GetUtcNow() >= session->AccessExpiresAt) {
            refusal = ScriptedReply::Error(401, std::string("auth.token-expired"), std::string("Access token expired."));
            return nullptr;
        }
        // Each authorized request counts as activity, and ValidateSession reports this time.
        session->LastSeenAt = m_clock->GetUtcNow();
        return session.get();
    }
    refusal = ScriptedReply::Error(401, std::string("auth.token-invalid"), std::string("Unknown access token."));
    return nullptr;
}

LocalBackendServer::Answer LocalBackendServer::CreateDeviceLogin(const RecordedRequest& request) {
    const auto body = ParseJson(request.Body);
    const auto installId = body ? JsonText(*body, "installId") : std::nullopt;
    const auto fingerprint = body ? JsonText(*body, "fingerprint") : std::nullopt;
    if (!installId || installId->empty() || !fingerprint || fingerprint->empty()) {
        return ScriptedReply::Error(400, std::string("device-login.invalid-request"),
                                    std::string("installId and fingerprint are required."));
    }
    auto pairing = std::make_unique<Pairing>();
    pairing->Code = NewPairingCode();
    // Codes are the map's keys, so a repeated one is drawn again. Settled pairings still occupy
    // theirs.
    while (m_pairings.contains(pairing->Code)) {
        pairing->Code = NewPairingCode();
    }
    pairing->RequestId = "dlr_" + RandomHex(8);
    pairing->InstallId = *installId;
    // The body is known to be present here, since installId was read from it. A missing or
    // non-text name stays unset without failing the request.
    pairing->DeviceName = JsonText(*body, "deviceName");
    pairing->ExpiresAt = m_clock->GetUtcNow() + m_pairingLifetime;
    Json answer = Json::object();
    answer["requestId"] = pairing->RequestId;
    answer["pairingCode"] = pairing->Code;
    answer["expiresAt"] = pairing->ExpiresAt.ToRoundTrip();
    // Prefers the page's own port when it is listening and falls back to the API port. The two
    // links name the parameter differently, and ApprovePage accepts both.
    answer["approveUrl"] = ApprovalPagePort() != 0 ? ApprovalPageUrl() + "?code=" + pairing->Code
                                                   : BaseUrl() + "device/approve?pairingCode=" + pairing->Code;
    // The answer had to be filled in before this line, because the pairing is moved into the map.
    m_pairings.emplace(pairing->Code, std::move(pairing));
    return Ok(answer.dump());
}

LocalBackendServer::Answer LocalBackendServer::PollDeviceLogin(const RecordedRequest& request) {
    const auto code = QueryValue(request.Query, "pairingCode");
    const auto installId = request.Header("X-Install-Id");
    const auto it = code ? m_pairings.find(*code) : m_pairings.end();
    // A missing code, a foreign install id and an already delivered pairing all get the same 404,
    // so the reply does not reveal which one applied. The end() test must come first, as the
    // others dereference the iterator.
    if (it == m_pairings.end() || !installId || installId->toStdString() != it->second->InstallId ||
        it->second->Delivered) {
        return ScriptedReply::Error(404, std::string("device-login.not-found"), std::string("Unknown pairing code."));
    }
    Pairing& pairing = *it->second;
    // Only a pending pairing can run out. One approved in time stays APPROVED, even if the first
    // poll comes after ExpiresAt.
    if (pairing.Status == "PENDING" && m_clock->GetUtcNow() >= pairing.ExpiresAt) {
        pairing.Status = "EXPIRED";
    }
    Json answer = Json::object();
    answer["status"] = pairing.Status;
    answer["expiresAt"] = pairing.ExpiresAt.ToRoundTrip();
    if (pairing.Status == "APPROVED") {
        Session& session = NewSession("user-" + std::to_string(m_nextUser++), "device-" + RandomHex(4));
        // Tokens are handed out once: the next poll gets a 404 instead of creating a second
        // session.
        pairing.Delivered = true;
        answer["accessToken"] = session.AccessToken;
        // Ticks divided by ticks per second gives a lifetime in seconds, so a 15-minute lifetime
        // is sent as 900. Refresh answers with points in time instead.
        answer["accessExpiresIn"] = m_accessLifetime.Ticks() / Norv::Base::TimeSpan::TicksPerSecond;
        answer["refreshToken"] = session.RefreshToken;
        answer["refreshExpiresIn"] = m_refreshLifetime.Ticks() / Norv::Base::TimeSpan::TicksPerSecond;
        // The JSON library turns a list of pairs that begin with text into an object. Note that
        // "subjectId" carries the session id here.
        answer["session"] = Json{{"subjectId", session.SessionId},
                                 {"userSubjectId", session.UserSubjectId},
                                 {"deviceSubjectId", session.DeviceSubjectId}};
    }
    return Ok(answer.dump());
}

// Looks for the session by its refresh token and does not ask for a valid access token, so it also
// works after that one has expired.
LocalBackendServer::Answer LocalBackendServer::Refresh(const RecordedRequest& request) {
    const auto body = ParseJson(request.Body);
    const auto token = body ? JsonText(*body, "refreshToken") : std::nullopt;
    for (auto& [id, session] : m_sessions) {
        // Without a readable token no session matches, and the request ends in the same 401 as an
        // unknown token.
        if (!token || session->RefreshToken != *token) {
            continue;
        }
        if (session->Revoked) {
            return ScriptedReply::Error(401, std::string("auth.session-revoked"), std::string("Session revoked."));
        }
        const Instant now = m_clock->GetUtcNow();
        if (now >= session->RefreshExpiresAt) {
            return ScriptedReply::Error(401, std::string("auth.refresh-expired"), std::string("Refresh token expired."));
        }
        // Both tokens are replaced together, so the old pair stops matching at once and using the
        // old refresh token again gives auth.refresh-invalid. The refresh lifetime starts anew
        // from now.
        session->AccessToken = "at_" + RandomHex(24);
        session->AccessExpiresAt = now + m_accessLifetime;
        session->RefreshToken = "rt_" + RandomHex(24);
        session->RefreshExpiresAt = now + m_refreshLifetime;
        Json answer = Json::object();
        answer["accessToken"] = session->AccessToken;
        answer["accessExpiresAt"] = session->AccessExpiresAt.ToRoundTrip();
        answer["refreshToken"] = session->RefreshToken;
        answer["refreshExpiresAt"] = session->RefreshExpiresAt.ToRoundTrip();
        answer["sessionId"] = session->SessionId;
        return Ok(answer.dump());
    }
    return ScriptedReply::Error(401, std::string("auth.refresh-invalid"), std::string("Unknown refresh token."));
}

LocalBackendServer::Answer LocalBackendServer::Logout(const RecordedRequest& request) {
    Answer refusal;
    Session* session = Authorize(request, refusal);
    if (session == nullptr) {
        return refusal;
    }
    // Ends the refresh token as well, because Refresh checks the same flag.
    session->Revoked = true;
    ScriptedReply reply;
    reply.Status = 204;
    return reply;
}

LocalBackendServer::Answer LocalBackendServer::ValidateSession(const RecordedRequest& request) {
    Answer refusal;
    Session* session = Authorize(request, refusal);
    if (session == nullptr) {
        return refusal;
    }
    Json answer = Json::object();
    answer["sessionId"] = session->SessionId;
    // Can be a constant, since Authorize has already turned away revoked and expired sessions.
    answer["status"] = "ACTIVE";
    answer["lastSeenAt"] = session->LastSeenAt.ToRoundTrip();
    answer["refreshExpiresAt"] = session->RefreshExpiresAt.ToRoundTrip();
    return Ok(answer.dump());
}

LocalBackendServer::Answer LocalBackendServer::Me(const RecordedRequest& request) {
    Answer refusal;
    Session* session = Authorize(request, refusal);
    if (session == nullptr) {
        return refusal;
    }
    // Pads the user id with zeros to 40 characters after "0x": "user-7" has 6, so 34 zeros go in
    // front. The min() keeps the unsigned subtraction from wrapping for ids over 40 characters,
    // which are cut to their first 40.
    const std::string address = "0x" + std::string(40 - std::min<std::size_t>(40, session->UserSubjectId.size()), '0') +
                                session->UserSubjectId.substr(0, 40);
    Json answer = Json::object();
    answer["subjectId"] = session->UserSubjectId;
    answer["subjectType"] = "USER";
    answer["address"] = address;
    answer["wallets"] = Json::array({Json{{"address", address}, {"primary", true}}});
    answer["entitlements"] = Json{{"credits", "100.00"}, {"wnorv", "0"}, {"tier", "standard"}};
    return Ok(answer.dump());
}

LocalBackendServer::Answer LocalBackendServer::DesktopConfig(const RecordedRequest& request) {
    Answer refusal;
    // The configuration depends on no particular session, so the pointer is only tested.
    if (Authorize(request, refusal) == nullptr) {
        return refusal;
    }
    Json answer = Json::object();
    // Without a configured address, the link points to this server's own API port, so it is
    // meaningful only after Listen.
    answer["ws"] = Json{{"baseUrl", m_wsBaseUrl.value_or("ws://127.0.0.1:" + std::to_string(Port()) + "/ws/desktop")},
                        {"heartbeatIntervalSeconds", 15},
                        {"missedPongCloseAfter", 2},
                        {"reconnectMinDelayMs", 1000},
                        {"reconnectMaxDelayMs", 30000}};
    answer["telemetry"] = Json{{"sentrySampleRate", 0.0}};
    return Ok(answer.dump());
}

LocalBackendServer::Answer LocalBackendServer::VersionCheck(const RecordedRequest& request) {
    const auto os = QueryValue(request.Query, "os");
    const auto arch = QueryValue(request.Query, "arch");
    const auto current = QueryValue(request.Query, "current");
    if (!os || !arch || !current || os->empty() || arch->empty() || current->empty()) {
        return ScriptedReply::Error(400, std::string("version.invalid-request"),
                                    std::string("os, arch and current are required."));
    }
    Json answer = Json::object();
    answer["minimumSupported"] = m_minimumVersion;
    answer["latest"] = m_latestVersion;
    answer["mustUpgrade"] = VersionLess(*current, m_minimumVersion);
    answer["upgradeAvailable"] = VersionLess(*current, m_latestVersion);
    answer["downloadUrl"] = m_downloadUrl ? Json(*m_downloadUrl) : Json(nullptr);
    answer["releaseNotes"] = nullptr;
    return Ok(answer.dump());
}

// The code comes as "code" on the page's own port and as "pairingCode" on the API port.
LocalBackendServer::Answer LocalBackendServer::ApprovePage(const RecordedRequest& request) {
    const auto given = QueryValue(request.Query, "code");
    // Comes from the request and goes into the page, so it must be escaped. "code" wins when
    // present, even if empty.
    const std::string code = HtmlEscape(given ? *given : QueryValue(request.Query, "pairingCode").value_or(""));
    // Posting back to the path that was requested lets one page serve both ports, /device/auth and
    // /device/approve.
    const std::string action = HtmlEscape(request.Path.toStdString());
    const std::string page =
        "<!doctype html><html><head><meta charset=\"utf-8\"><title>Approve device</title></head><body>"
        "<h1>Approve device sign-in</h1><form method=\"post\" action=\"" + action + "\">"
        "<label>Pairing code <input name=\"code\" value=\"" + code + "\"></label> "
        "<button type=\"submit\" name=\"decision\" value=\"approve\">Approve</button> "
        "<button type=\"submit\" name=\"decision\" value=\"cancel\">Cancel</button></form></body></html>";
    return ScriptedReply::Text(200, QByteArray::fromStdString(page));
}

// Reads the form from the body, where browsers send spaces as plus signs; hence the form-encoded
// lookups.
LocalBackendServer::Answer LocalBackendServer::ApproveForm(const RecordedRequest& request) {
    const auto given = QueryValue(request.Body, "code", true);
    const std::string code = given ? *given : QueryValue(request.Body, "pairingCode", true).value_or("");
    // A form without a decision counts as an approval; any value other than the two known ones is
    // refused before a pairing is touched.
    const std::string decision = QueryValue(request.Body, "decision", true).value_or("approve");
    if (decision != "approve" && decision != "cancel") {
        return ScriptedReply::Text(400, "<!doctype html><html><body><p>Unknown decision.</p></body></html>");
    }
    const bool cancel = decision == "cancel";
    // Both calls go through PendingPairing, so submitting the form a second time fails and gets
    // the 404 text.
    const bool done = cancel ? CancelPairing(code) : ApprovePairing(code);
    const std::string text = done ? (cancel ? "Sign-in cancelled." : "Device approved. You can return to the app.")
                                  : "Unknown, expired or already used pairing code.";
    return ScriptedReply::Text(done ? 200 : 404,
                               QByteArray::fromStdString("<!doctype html><html><body><p>" + HtmlEscape(text) +
                                                         "</p></body></html>"));
}

} // namespace Norv::Vorerev::Tools::Backend
