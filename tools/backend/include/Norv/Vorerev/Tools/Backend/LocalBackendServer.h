#pragma once

#include "Norv/Base/ITimeProvider.h"
#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/Tools/Backend/IssuedSession.h"
#include "Norv/Vorerev/Tools/Backend/RecordedRequest.h"
#include "Norv/Vorerev/Tools/Backend/ScriptedReply.h"

#include <QByteArray>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace Norv::Vorerev::Tools::Backend {

// The backend's "/v1/" HTTP API on 127.0.0.1 for tests and the run command: device login with
// a pairing code, token refresh and logout, session validation, profile, desktop settings and
// version check, and the crash-report service's envelope intake. A pairing is approved or cancelled on the approval page, which has a listener
// of its own ("/device/auth?code=..."); without it the API port serves the same page at
// "/device/approve". Tests put scripted answers in front of any endpoint (statuses,
// Retry-After, envelopes with error codes, held or dropped connections) and read back every
// request. Runs on the thread that made it (event loop needed).
class LocalBackendServer {
public:
    explicit LocalBackendServer(std::shared_ptr<Norv::Base::ITimeProvider> clock);
    ~LocalBackendServer();
    LocalBackendServer(const LocalBackendServer&) = delete;
    LocalBackendServer& operator=(const LocalBackendServer&) = delete;

    // Listens on 127.0.0.1 only; port 0 picks a free one. False when the port is taken.
    bool Listen(std::uint16_t port = 0);
    void Close();
    std::uint16_t Port() const;
    // "http://127.0.0.1:<port>/".
    std::string BaseUrl() const;

    // The approval page on 127.0.0.1 only; port 0 picks a free one. False when the port is
    // taken. Once it listens, new pairings point their approve address at it.
    bool ListenApprovalPage(std::uint16_t port = 0);
    // 0 while the page does not listen.
    std::uint16_t ApprovalPagePort() const;
    // "http://127.0.0.1:<page port>/device/auth".
    std::string ApprovalPageUrl() const;

    // The next `times` requests to method + path (no query) get this answer.
    void Script(const QByteArray& method, const QByteArray& path, ScriptedReply reply, int times = 1);
    void ClearScripts();
    // Sends the answers held by HeldAfterHandling scripts, in arrival order, to the clients still
    // connected; returns how many went out.
    int ReleaseHeld();

    std::vector<RecordedRequest> Requests() const { return m_requests; }
    int CountOf(const QByteArray& method, const QByteArray& path) const;
    void ClearRequests() { m_requests.clear(); }
    // Requests to the crash-report intake "POST /api/<project>/envelope/", in arrival order. It
    // answers {"id":<the envelope's event id>} when the auth header carries a key.
    std::vector<RecordedRequest> EnvelopeRequests() const;
    static bool IsEnvelopePath(const QByteArray& path);

    // Success answers wrapped as {"success":true,"data":...,"code":null,"message":null}.
    void SetWrapInEnvelope(bool wrap) { m_wrap = wrap; }
    void SetAccessTokenLifetime(Norv::Base::TimeSpan lifetime) { m_accessLifetime = lifetime; }
    void SetVersionInfo(std::string minimumSupported, std::string latest, std::optional<std::string> downloadUrl);
    // Where "/v1/desktop/config" sends the live session; without it, this server's own port.
    void SetWsBaseUrl(std::string url) { m_wsBaseUrl = std::move(url); }

    // The release feed the updater reads: "GET /updates/releases.json" answers this document and
    // "GET /updates/packages/<name>" the bytes of that package; 404 for what is not set.
    void SetReleaseFeed(QByteArray json) { m_releaseFeed = std::move(json); }
    void ClearReleaseFeed() { m_releaseFeed.reset(); }
    void SetReleasePackage(const std::string& name, QByteArray bytes) { m_releasePackages[name] = std::move(bytes); }
    // "http://127.0.0.1:<port>/updates/releases.json" and ".../updates/packages/<name>".
    std::string ReleaseFeedUrl() const;
    std::string ReleasePackageUrl(const std::string& name) const;

    // A session as if a device had just signed in.
    IssuedSession IssueSession(const std::string& deviceSubjectId = "device-1");
    // The session behind an access or refresh token, current state.
    std::optional<IssuedSession> FindSession(const std::string& sessionId) const;
    void RevokeSession(const std::string& sessionId);
    // True for the access token of a session that is neither revoked nor past its access expiry.
    bool IsAccessTokenValid(const std::string& accessToken) const;

    // Pairing control, as the approval page does it. False for an unknown code and for one that
    // is no longer pending (decided, or past its expiry on the server's clock).
    bool ApprovePairing(const std::string& pairingCode);
    bool CancelPairing(const std::string& pairingCode);
    // Ends a pending pairing as the backend does when its code runs out.
    bool ExpirePairing(const std::string& pairingCode);
    std::vector<std::string> PairingCodes() const;

private:
    struct Connection;
    struct Pairing;
    struct Session;
    struct Answer;

    void OnNewConnection(QTcpServer* server, bool approvalPage);
    void OnReadyRead(QTcpSocket* socket);
    void Handle(QTcpSocket* socket, RecordedRequest request);
    void Send(QTcpSocket* socket, const ScriptedReply& reply);
    Answer Route(const RecordedRequest& request);
    Answer RouteApprovalPage(const RecordedRequest& request);
    Answer Ok(const std::string& json) const;

    Answer CreateDeviceLogin(const RecordedRequest& request);
    Answer PollDeviceLogin(const RecordedRequest& request);
    Answer Refresh(const RecordedRequest& request);
    Answer Logout(const RecordedRequest& request);
    Answer ValidateSession(const RecordedRequest& request);
    Answer Me(const RecordedRequest& request);
    Answer DesktopConfig(const RecordedRequest& request);
    Answer VersionCheck(const RecordedRequest& request);
    Answer Envelope(const RecordedRequest& request);
    Answer ReleaseFile(const RecordedRequest& request);
    Answer ApprovePage(const RecordedRequest& request);
    Answer ApproveForm(const RecordedRequest& request);
    // The pairing if it is still pending; one past its expiry turns "EXPIRED" here.
    Pairing* PendingPairing(const std::string& pairingCode);
    // The bearer's session, or the 401 answer for it.
    Session* Authorize(const RecordedRequest& request, Answer& refusal);
    Session& NewSession(const std::string& userSubjectId, const std::string& deviceSubjectId);
    IssuedSession ToIssued(const Session& session) const;

    std::shared_ptr<Norv::Base::ITimeProvider> m_clock;
    std::unique_ptr<QTcpServer> m_server;
    std::unique_ptr<QTcpServer> m_pageServer;
    std::map<QTcpSocket*, std::unique_ptr<Connection>> m_connections;
    std::vector<RecordedRequest> m_requests;
    std::map<std::pair<QByteArray, QByteArray>, std::vector<ScriptedReply>> m_scripts;
    struct HeldAnswer;
    std::vector<std::unique_ptr<HeldAnswer>> m_held;
    std::map<std::string, std::unique_ptr<Pairing>> m_pairings;
    std::map<std::string, std::unique_ptr<Session>> m_sessions;
    bool m_wrap = false;
    Norv::Base::TimeSpan m_accessLifetime = Norv::Base::TimeSpan::FromMinutes(15);
    Norv::Base::TimeSpan m_refreshLifetime = Norv::Base::TimeSpan::FromDays(30);
    Norv::Base::TimeSpan m_pairingLifetime = Norv::Base::TimeSpan::FromMinutes(10);
    std::string m_minimumVersion = "0.1.0";
    std::string m_latestVersion = "0.1.0";
    std::optional<std::string> m_downloadUrl;
    std::optional<std::string> m_wsBaseUrl;
    std::optional<QByteArray> m_releaseFeed;
    std::map<std::string, QByteArray> m_releasePackages;
    int m_nextUser = 1;
};

} // namespace Norv::Vorerev::Tools::Backend
