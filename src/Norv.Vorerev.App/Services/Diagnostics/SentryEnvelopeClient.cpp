/*
 * Turns captured exceptions and messages into envelopes and posts them one at a time from a
 * dedicated thread. A capture runs the filters and hooks on the caller's thread, then queues the
 * event, with a session update where one is due, and wakes the worker. The worker builds the body,
 * posts it, records the outcome under the event id and asks itself for the next one. Both sides
 * meet in one shared state guarded by a mutex. Closing queues a last session update, waits a
 * limited time for the queue to drain, and then stops the thread.
 */
#include "Norv/Vorerev/App/Services/Diagnostics/SentryEnvelopeClient.h"

#include "Norv/Base/Exceptions.h"
#include "Norv/Base/ExceptionName.h"
#include "Norv/Base/NullLogger.h"
#include "Norv/Base/ThreadSignalStack.h"

#include <QDateTime>
#include <QFile>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QThread>
#include <QUrl>

#include <openssl/rand.h>

#include <array>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

namespace Norv::Vorerev::App::Services::Diagnostics {

using Norv::Base::Instant;
using Norv::Base::TimeSpan;
using nlohmann::json;

namespace {

// Outcomes are remembered for this many event ids; the 257th new id pushes out the oldest, which
// keeps a long-running process from growing the map without end.
constexpr std::size_t KeptDeliveries = 256;

std::string Hex(const unsigned char* bytes, std::size_t count) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

std::array<unsigned char, 16> RandomUuidBytes() {
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw Norv::Base::InvalidOperationException("The system's random source failed.");
    }
    // These two masks set the UUID version to 4 and its variant bits to binary 10: a random 0xFF
    // becomes 0x4F here and 0xBF in byte 8.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    return bytes;
}

std::string DashedUuid() {
    const std::string plain = NewSentryId();
    // Cuts the 32 hex digits into the usual 8-4-4-4-12 groups.
    return plain.substr(0, 8) + "-" + plain.substr(8, 4) + "-" + plain.substr(12, 4) + "-" + plain.substr(16, 4) +
           "-" + plain.substr(20);
}

std::string Rfc3339(Instant instant) {
    return QDateTime::fromMSecsSinceEpoch(instant.ToUnixMilliseconds(), Qt::UTC)
        .toString(Qt::ISODateWithMs)
        .toStdString();
}

json BreadcrumbJson(const SentryBreadcrumb& crumb) {
    json value{{"type", crumb.Type}, {"level", ToProtocolName(crumb.Level)}};
    if (crumb.Timestamp) {
        value["timestamp"] = Rfc3339(*crumb.Timestamp);
    }
    if (!crumb.Message.empty()) {
        value["message"] = crumb.Message;
    }
    if (!crumb.Category.empty()) {
        value["category"] = crumb.Category;
    }
    if (!crumb.Data.empty()) {
        value["data"] = crumb.Data;
    }
    return value;
}

json EventJson(const SentryEvent& event) {
    // The fields in this initial object are sent for every event; those added further down appear
    // when they have content, so an unset part is absent rather than null or empty.
    json value{
        {"event_id", event.EventId},
        {"timestamp", Rfc3339(event.Timestamp)},
        {"platform", "native"},
        {"level", ToProtocolName(event.Level)},
        {"release", event.Release},
        {"environment", event.Environment},
        {"sdk", {{"name", SentryEnvelopeClient::SdkName}, {"version", SentryEnvelopeClient::SdkVersion}}},
    };
    if (!event.Logger.empty()) {
        value["logger"] = event.Logger;
    }
    if (event.Message && (event.Message->Raw || event.Message->Formatted)) {
        json message = json::object();
        if (event.Message->Raw) {
            message["message"] = *event.Message->Raw;
        }
        if (event.Message->Formatted) {
            message["formatted"] = *event.Message->Formatted;
        }
        value["logentry"] = std::move(message);
    }
    if (!event.Exceptions.empty()) {
        // The protocol lists the innermost cause first.
        json values = json::array();
        // Exceptions holds the outermost failure first, as ExceptionChain builds it, so walking it
        // backwards turns outer, middle, cause into cause, middle, outer.
        for (auto link = event.Exceptions.rbegin(); link != event.Exceptions.rend(); ++link) {
            values.push_back({{"type", link->Type}, {"value", link->Value}});
        }
        value["exception"] = {{"values", std::move(values)}};
    }
    if (!event.Extra.empty()) {
        value["extra"] = event.Extra;
    }
    json tags = json::object();
    // A tag without a value is skipped, and if none has a value the whole tags object is left out.
    for (const auto& [key, tag] : event.Tags) {
        if (tag) {
            tags[key] = *tag;
        }
    }
    if (!tags.empty()) {
        value["tags"] = std::move(tags);
    }
    if (event.User && event.User->Email) {
        value["user"] = {{"email", *event.User->Email}};
    }
    if (!event.Breadcrumbs.empty()) {
        json values = json::array();
        for (const auto& crumb : event.Breadcrumbs) {
            values.push_back(BreadcrumbJson(*crumb));
        }
        value["breadcrumbs"] = {{"values", std::move(values)}};
    }
    return value;
}

void AppendItem(QByteArray& body, json header, const QByteArray& payload) {
    // The length counts the payload bytes without the newline added after them: a 5-byte payload
    // is announced as 5 although 6 bytes follow the header line. Because the reader goes by
    // length, an attachment may itself contain newlines.
    header["length"] = payload.size();
    body += QByteArray::fromStdString(header.dump());
    body += '\n';
    body += payload;
    body += '\n';
}

} // namespace

std::string NewSentryId() {
    const auto bytes = RandomUuidBytes();
    return Hex(bytes.data(), bytes.size());
}

// One envelope waiting for its turn: an event, a session update, or both.
struct PendingEnvelope {
    std::string EventId;  // empty for a session-only envelope
    std::optional<SentryEvent> Event;
    // Rendered at capture time, so the error count and status are those of that moment, even if
    // more errors come in before it is sent.
    std::optional<json> Session;
};

class EnvelopeWorker;

// State used by both the client's callers and the worker thread. The constructor fills Options,
// Clock, Logger, Url, AuthHeader and SessionStarted before the thread starts, and they are read
// without the lock afterwards. The queue, hooks, breadcrumbs, deliveries and session counters
// change under Mutex.
struct SentryEnvelopeClient::Shared {
    SentryClientOptions Options;
    std::shared_ptr<const Norv::Base::ITimeProvider> Clock;
    std::shared_ptr<Norv::Base::ILogger> Logger;
    QUrl Url;
    QByteArray AuthHeader;

    mutable std::mutex Mutex;
    // Notified when an envelope is finished and at the end of Close, the two moments at which a
    // waiting Flush may find its condition met.
    std::condition_variable_any Changed;
    std::deque<PendingEnvelope> Queue;
    // True from taking an envelope off the queue until its outcome is recorded. Without it Flush
    // would see an empty queue and return while the last request is still running.
    bool InFlight = false;
    std::string InFlightId;
    bool Closed = false;
    // Crumbs are immutable and shared, so an event copies pointers instead of contents, and a
    // crumb dropped from this trail lives on in the events that took it.
    std::deque<std::shared_ptr<const SentryBreadcrumb>> Breadcrumbs;
    std::vector<ExceptionFilter> Filters;
    std::vector<EventProcessor> Processors;
    BeforeSend Before;
    BreadcrumbProcessor BeforeBreadcrumb;
    // The transparent comparison lets Delivery search with a string_view without building a
    // string.
    std::map<std::string, SentryDelivery, std::less<>> Deliveries;
    // The ids in order of first insertion, used to decide which entry of Deliveries goes first;
    // the two must hold the same ids.
    std::deque<std::string> DeliveryOrder;

    std::string SessionId = DashedUuid();
    Instant SessionStarted;
    int SessionErrors = 0;
    // Set when the first update is queued, not when the server has taken it. Later updates then
    // carry init as false.
    bool SessionInitSent = false;
    // Stays set once a fatal exception is captured, so later updates, including the closing one,
    // keep the status "crashed".
    bool SessionCrashed = false;

    QThread* Thread = nullptr;
    EnvelopeWorker* Worker = nullptr;

    // Under Mutex.
    void SetDelivery(const std::string& id, SentryDelivery delivery) {
        if (id.empty()) {
            return;
        }
        // Replacing the outcome of a known id leaves its place in DeliveryOrder alone. Pushing the
        // id again would list it twice, and the older entry would later evict an outcome that is
        // still wanted.
        auto [it, added] = Deliveries.insert_or_assign(id, std::move(delivery));
        (void)it;
        if (added) {
            DeliveryOrder.push_back(id);
            while (DeliveryOrder.size() > KeptDeliveries) {
                Deliveries.erase(DeliveryOrder.front());
                DeliveryOrder.pop_front();
            }
        }
    }

    // Under Mutex.
    json SessionJson(std::string_view status, bool init) const {
        const Instant now = Clock->GetUtcNow();
        json session{
            {"sid", SessionId},
            {"init", init},
            {"started", Rfc3339(SessionStarted)},
            {"timestamp", Rfc3339(now)},
            {"status", status},
            {"errors", SessionErrors},
            {"attrs", {{"release", Options.Release}, {"environment", Options.Environment}}},
        };
        if (status != "ok") {
            // A duration goes out once the status is no longer "ok", in seconds: started at 1000
            // ms and now 3500 ms gives 2.5.
            session["duration"] = static_cast<double>(now.ToUnixMilliseconds() - SessionStarted.ToUnixMilliseconds()) / 1000.0;
        }
        return session;
    }

    void LogDebug(std::string_view text, const std::string& detail) const {
        Logger->LogWith(Options.Debug ? Norv::Base::LogLevel::Information : Norv::Base::LogLevel::Debug,
                        Norv::Base::EventId{1, "LogEnvelopeOutcome"}, nullptr, text, detail);
    }
};

// Lives on the client's thread; sends one envelope at a time.
class EnvelopeWorker : public QObject {
public:
    explicit EnvelopeWorker(std::shared_ptr<SentryEnvelopeClient::Shared> shared) : m_shared(std::move(shared)) {}

    // Must run on the worker's thread, since m_reply, m_network and m_stopped have no lock. While
    // a reply is pending it returns at once, which is what keeps sending to one envelope at a
    // time; Finish posts the next call.
    void Pump() {
        if (m_stopped || m_reply) {
            return;
        }
        PendingEnvelope next;
        {
            std::lock_guard guard(m_shared->Mutex);
            if (m_shared->Queue.empty()) {
                return;
            }
            next = std::move(m_shared->Queue.front());
            m_shared->Queue.pop_front();
            // Set under the same lock as the pop, so Flush cannot catch the moment between an
            // emptied queue and a marked request.
            m_shared->InFlight = true;
            m_shared->InFlightId = next.EventId;
        }
        QByteArray body;
        try {
            body = Build(next);
        } catch (const std::exception& failure) {
            // Building can throw, for instance when the JSON library meets text that is not valid
            // UTF-8. Finish records that and asks for the next envelope, so one bad event does not
            // hold up the queue.
            Finish(next.EventId, SentryDelivery{SentryDeliveryState::NotReached, std::nullopt,
                                                std::string("envelope not built: ") + failure.what()});
            return;
        }
        if (!m_network) {
            // Created here rather than in the constructor, because the worker is constructed on
            // the caller's thread and the manager has to belong to the thread that uses it.
            m_network = new QNetworkAccessManager(this);
        }
        QNetworkRequest request(m_shared->Url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-sentry-envelope"));
        request.setRawHeader("X-Sentry-Auth", m_shared->AuthHeader);
        request.setRawHeader("User-Agent",
                             QByteArray(SentryEnvelopeClient::SdkName) + "/" + SentryEnvelopeClient::SdkVersion);
        // A redirect could carry the envelope elsewhere; its status is reported instead.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        request.setSslConfiguration(tls);
        // A transfer that stalls past this limit is aborted by Qt, which ends in OnFinished like
        // other failures, so it cannot block the queue for good.
        request.setTransferTimeout(m_shared->Options.RequestTimeoutMs);
        QNetworkReply* reply = m_network->post(request, body);
        m_reply = reply;
        const std::string id = next.EventId;
        QObject::connect(reply, &QNetworkReply::finished, this, [this, reply, id] { OnFinished(reply, id); });
    }

    void Stop() {
        // Set before the abort, because aborting can run OnFinished and Finish straight away, and
        // Finish must not post another Pump by then. The manager is deleted last, since it owns
        // the reply being aborted.
        m_stopped = true;
        if (m_reply) {
            m_reply->abort();
        }
        delete m_network;
        m_network = nullptr;
    }

private:
    // Lays out the envelope as one header line followed by the items: the event, its attachments,
    // then the session. A session-only envelope has no event id in its header.
    QByteArray Build(const PendingEnvelope& pending) const {
        json header{{"sent_at", Rfc3339(m_shared->Clock->GetUtcNow())}};
        if (!pending.EventId.empty()) {
            header["event_id"] = pending.EventId;
        }
        QByteArray body = QByteArray::fromStdString(header.dump());
        body += '\n';
        if (pending.Event) {
            AppendItem(body, json{{"type", "event"}}, QByteArray::fromStdString(EventJson(*pending.Event).dump()));
            for (const auto& attachment : pending.Event->Attachments) {
                // The file is read at sending time, not at capture, so it has to stay in place
                // until then. If it cannot be opened, the event still goes out without it.
                QFile file(QString::fromStdString(attachment.Path));
                if (!file.open(QIODevice::ReadOnly)) {
                    m_shared->LogDebug("Crash-report attachment {Name} could not be read and is left out.",
                                       attachment.FileName);
                    continue;
                }
                const QByteArray bytes = file.readAll();
                AppendItem(body,
                           json{{"type", "attachment"},
                                {"filename", attachment.FileName},
                                {"content_type", attachment.ContentType},
                                {"attachment_type", "event.attachment"}},
                           bytes);
            }
        }
        if (pending.Session) {
            AppendItem(body, json{{"type", "session"}}, QByteArray::fromStdString(pending.Session->dump()));
        }
        return body;
    }

    void OnFinished(QNetworkReply* reply, const std::string& id) {
        // The reply is still emitting its finished signal here, so it is deleted later from the
        // event loop and not at once.
        reply->deleteLater();
        if (m_reply == reply) {
            m_reply = nullptr;
        }
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        SentryDelivery delivery;
        // A status means the server answered. Of those, 200 alone counts as accepted; a redirect
        // such as 302 ends up as refused with its reason phrase. Without a status there was no
        // HTTP answer, and the network error is kept instead.
        if (status.isValid()) {
            const int code = status.toInt();
            delivery.HttpStatus = code;
            if (code == 200) {
                delivery.State = SentryDeliveryState::Accepted;
            } else {
                delivery.State = SentryDeliveryState::Refused;
                delivery.Error = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().toStdString();
            }
        } else {
            delivery.State = SentryDeliveryState::NotReached;
            delivery.Error = reply->errorString().toStdString();
        }
        if (delivery.State != SentryDeliveryState::Accepted) {
            m_shared->LogDebug("Crash-report envelope not taken: {Outcome}.",
                               delivery.HttpStatus ? "status " + std::to_string(*delivery.HttpStatus) : delivery.Error);
        }
        Finish(id, std::move(delivery));
    }

    // The common end for an envelope, whether posted or not built: it stores the outcome, frees
    // the in-flight slot and wakes those waiting in Flush. A session-only envelope has an empty
    // id, for which SetDelivery stores nothing.
    void Finish(const std::string& id, SentryDelivery delivery) {
        {
            std::lock_guard guard(m_shared->Mutex);
            m_shared->SetDelivery(id, std::move(delivery));
            m_shared->InFlight = false;
            m_shared->InFlightId.clear();
        }
        m_shared->Changed.notify_all();
        if (!m_stopped) {
            // Queued rather than called directly, so a run of envelopes that cannot be built does
            // not nest Pump inside Finish ever deeper.
            QMetaObject::invokeMethod(this, [this] { Pump(); }, Qt::QueuedConnection);
        }
    }

    std::shared_ptr<SentryEnvelopeClient::Shared> m_shared;
    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    bool m_stopped = false;
};

namespace {

// Runs Pump on the worker's own thread, whichever thread calls this. Surplus wake-ups do no harm,
// as Pump returns when it is busy or finds nothing queued.
void Wake(EnvelopeWorker* worker) {
    QMetaObject::invokeMethod(worker, [worker] { worker->Pump(); }, Qt::QueuedConnection);
}

} // namespace

SentryEnvelopeClient::SentryEnvelopeClient(SentryClientOptions options,
                                           std::shared_ptr<const Norv::Base::ITimeProvider> clock,
                                           std::shared_ptr<Norv::Base::ILogger> logger)
    : m_shared(std::make_shared<Shared>()) {
    m_shared->Clock = Norv::Base::Required(std::move(clock), "clock");
    m_shared->Logger = logger ? std::move(logger) : Norv::Base::NullLogger();
    m_shared->Options = std::move(options);
    // With a capacity of 0 CaptureEvent would turn every event away. The check comes before the
    // thread is created, because the destructor, and so Close, does not run when a constructor
    // throws.
    if (m_shared->Options.QueueCapacity == 0) {
        throw Norv::Base::ArgumentOutOfRangeException("QueueCapacity");
    }
    const SentryDsn& dsn = m_shared->Options.Dsn;
    m_shared->Url = QUrl(QString::fromStdString(dsn.EnvelopeUrl()));
    QByteArray auth = "Sentry sentry_version=7, sentry_client=" + QByteArray(SdkName) + "/" + SdkVersion +
                      ", sentry_key=" + QByteArray::fromStdString(dsn.PublicKey);
    if (dsn.SecretKey) {
        auth += ", sentry_secret=" + QByteArray::fromStdString(*dsn.SecretKey);
    }
    m_shared->AuthHeader = auth;
    m_shared->SessionStarted = m_shared->Clock->GetUtcNow();

    m_shared->Thread = new QThread();
    m_shared->Thread->setObjectName(QStringLiteral("crash-report-sender"));
    // QThread emits started from the new thread, and a connection without a receiver object runs
    // its lambda there, so the signal stack is set up for the sender thread and not for the
    // caller.
    QObject::connect(m_shared->Thread, &QThread::started, [] { Norv::Base::SetThreadSignalStack(); });
    // Created without a parent, since Qt does not move an object that has one to another thread.
    // Close arranges its deletion.
    m_shared->Worker = new EnvelopeWorker(m_shared);
    m_shared->Worker->moveToThread(m_shared->Thread);
    m_shared->Thread->start();
}

SentryEnvelopeClient::~SentryEnvelopeClient() {
    Close();
}

const SentryClientOptions& SentryEnvelopeClient::Options() const noexcept {
    return m_shared->Options;
}

bool SentryEnvelopeClient::IsEnabled() const noexcept {
    std::lock_guard guard(m_shared->Mutex);
    return !m_shared->Closed;
}

std::string SentryEnvelopeClient::CaptureException(const std::exception_ptr& exception,
                                                   const ScopeCallback& configure) {
    SentryEvent event;
    event.Level = SentryLevel::Error;
    event.Exception = exception;
    event.Exceptions = ExceptionChain(exception);
    if (configure) {
        SentryScope scope(event);
        // Runs before CaptureEvent, which then overwrites the id, timestamp, release, environment
        // and breadcrumbs; values set for those here are lost.
        configure(scope);
    }
    return CaptureEvent(std::move(event));
}

std::string SentryEnvelopeClient::CaptureMessage(const std::string& message, SentryLevel level,
                                                 const ScopeCallback& configure) {
    SentryEvent event;
    event.Level = level;
    event.Message = SentryMessage{message, std::nullopt};
    if (configure) {
        SentryScope scope(event);
        configure(scope);
    }
    return CaptureEvent(std::move(event));
}

// Fills in the common fields, offers the event to the filters, processors and the before-send hook
// in that order, and queues it. The result is the id under which Delivery can be asked, or
// EmptyEventId if the client is closed, a hook turned the event down or the queue is full.
std::string SentryEnvelopeClient::CaptureEvent(SentryEvent event) {
    const std::string empty(EmptyEventId);
    std::vector<ExceptionFilter> filters;
    std::vector<EventProcessor> processors;
    BeforeSend before;
    {
        std::lock_guard guard(m_shared->Mutex);
        if (m_shared->Closed) {
            return empty;
        }
        // The hooks are copied so that they run without the lock. A hook that calls back into the
        // client, for instance to add a breadcrumb, would otherwise lock the same mutex twice.
        filters = m_shared->Filters;
        processors = m_shared->Processors;
        before = m_shared->Before;
        event.Breadcrumbs.assign(m_shared->Breadcrumbs.begin(), m_shared->Breadcrumbs.end());
    }
    event.EventId = NewSentryId();
    event.Timestamp = m_shared->Clock->GetUtcNow();
    event.Release = m_shared->Options.Release;
    event.Environment = m_shared->Options.Environment;
    // Filters look at the exception itself, so a plain message skips them and goes straight to the
    // processors.
    if (event.Exception) {
        for (const auto& filter : filters) {
            if (filter(event.Exception)) {
                return empty;
            }
        }
    }
    for (const auto& processor : processors) {
        if (!processor(event)) {
            return empty;
        }
    }
    if (before && !before(event)) {
        return empty;
    }

    std::string id = event.EventId;
    {
        std::lock_guard guard(m_shared->Mutex);
        // Checked again because the client may have closed while the hooks ran. A full queue drops
        // the new event, not an old one: with a capacity of 2 and two waiting, the third is
        // refused. A request already in flight does not count.
        if (m_shared->Closed || m_shared->Queue.size() >= m_shared->Options.QueueCapacity) {
            return empty;
        }
        PendingEnvelope pending{id, std::nullopt, std::nullopt};
        if (m_shared->Options.AutoSessionTracking) {
            // Counts an event with exceptions at level Error or above; a message does not raise
            // the count, whatever its level.
            const bool error = !event.Exceptions.empty() && event.Level >= SentryLevel::Error;
            // The first event opens the session even if it is no error. A message, another message
            // and then an exception give an update with init true and 0 errors, no update, and one
            // with init false and 1 error.
            bool changed = !m_shared->SessionInitSent;
            if (error) {
                ++m_shared->SessionErrors;
                changed = true;
            }
            if (error && event.Level == SentryLevel::Fatal) {
                m_shared->SessionCrashed = true;
            }
            if (changed) {
                pending.Session = m_shared->SessionJson(m_shared->SessionCrashed ? "crashed" : "ok",
                                                        !m_shared->SessionInitSent);
                m_shared->SessionInitSent = true;
            }
        }
        pending.Event = std::move(event);
        m_shared->Queue.push_back(std::move(pending));
        // Stored before the lock is released, so it cannot overwrite an outcome the worker has
        // already recorded for this id.
        m_shared->SetDelivery(id, SentryDelivery{});
        // Posted under the lock: Close cannot take the worker away in between.
        Wake(m_shared->Worker);
    }
    return id;
}

void SentryEnvelopeClient::AddBreadcrumb(SentryBreadcrumb breadcrumb) {
    if (!breadcrumb.Timestamp) {
        breadcrumb.Timestamp = m_shared->Clock->GetUtcNow();
    }
    BreadcrumbProcessor hook;
    {
        std::lock_guard guard(m_shared->Mutex);
        hook = m_shared->BeforeBreadcrumb;
    }
    // Once here, outside the lock, so an event takes a trail that is ready to go.
    if (hook) {
        hook(breadcrumb);
    }
    auto recorded = std::make_shared<const SentryBreadcrumb>(std::move(breadcrumb));
    std::lock_guard guard(m_shared->Mutex);
    if (m_shared->Closed || m_shared->Options.MaxBreadcrumbs == 0) {
        return;
    }
    m_shared->Breadcrumbs.push_back(std::move(recorded));
    while (m_shared->Breadcrumbs.size() > m_shared->Options.MaxBreadcrumbs) {
        m_shared->Breadcrumbs.pop_front();
    }
}

void SentryEnvelopeClient::AddExceptionFilter(ExceptionFilter filter) {
    // Refused at registration because CaptureEvent calls the stored filters without checking them.
    if (!filter) {
        throw Norv::Base::ArgumentNullException("filter");
    }
    std::lock_guard guard(m_shared->Mutex);
    m_shared->Filters.push_back(std::move(filter));
}

void SentryEnvelopeClient::AddEventProcessor(EventProcessor processor) {
    if (!processor) {
        throw Norv::Base::ArgumentNullException("processor");
    }
    std::lock_guard guard(m_shared->Mutex);
    m_shared->Processors.push_back(std::move(processor));
}

// An empty hook removes the earlier one, since CaptureEvent tests it before calling.
void SentryEnvelopeClient::SetBeforeSend(BeforeSend hook) {
    std::lock_guard guard(m_shared->Mutex);
    m_shared->Before = std::move(hook);
}

void SentryEnvelopeClient::SetBeforeBreadcrumb(BreadcrumbProcessor hook) {
    std::lock_guard guard(m_shared->Mutex);
    m_shared->BeforeBreadcrumb = std::move(hook);
}

bool SentryEnvelopeClient::Flush(TimeSpan timeout, std::stop_token token) {
    std::unique_lock lock(m_shared->Mutex);
    // Finished does not mean accepted: refused and unreachable envelopes also leave the queue.
    // Delivery tells how an event fared.
    return m_shared->Clock->WaitUntil(lock, m_shared->Changed, timeout, std::move(token),
                                      [&] { return m_shared->Queue.empty() && !m_shared->InFlight; });
}

std::optional<SentryDelivery> SentryEnvelopeClient::Delivery(std::string_view eventId) const {
    std::lock_guard guard(m_shared->Mutex);
    const auto it = m_shared->Deliveries.find(eventId);
    // Nothing is returned for an unknown id or for one pushed out by newer deliveries.
    if (it == m_shared->Deliveries.end()) {
        return std::nullopt;
    }
    return it->second;
}

// Once a call has marked the client closed, later calls return at once, even if the first is still
// waiting. It must not run on the sender thread, since it waits for that thread to end.
void SentryEnvelopeClient::Close() {
    {
        std::lock_guard guard(m_shared->Mutex);
        if (m_shared->Closed || !m_shared->Thread) {
            return;
        }
        // The closing update is sent if an earlier one opened the session, and it is queued
        // regardless of QueueCapacity. Setting Closed under the same lock keeps events from
        // slipping in behind it.
        if (m_shared->Options.AutoSessionTracking && m_shared->SessionInitSent) {
            m_shared->Queue.push_back(PendingEnvelope{
                "", std::nullopt, m_shared->SessionJson(m_shared->SessionCrashed ? "crashed" : "exited", false)});
        }
        m_shared->Closed = true;
    }
    Wake(m_shared->Worker);
    // The destructor comes through here, where an escaping exception would end the process; the
    // shutdown goes on even if the wait fails.
    try {
        Flush(m_shared->Options.ShutdownTimeout, {});
    } catch (...) {
    }

    EnvelopeWorker* worker = m_shared->Worker;
    QThread* thread = m_shared->Thread;
    // Blocking: a queued Stop posted just before quit() may never run, leaving the held request
    // without an answer.
    QMetaObject::invokeMethod(worker, [worker] { worker->Stop(); }, Qt::BlockingQueuedConnection);
    // The worker belongs to the ending thread. Qt carries out deferred deletions when that thread
    // finishes, so the worker is gone by the time wait returns.
    QObject::connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    thread->quit();
    thread->wait();
    delete thread;
    {
        std::lock_guard guard(m_shared->Mutex);
        // What the time limit left unsent gets a final outcome, so callers do not see these events
        // as waiting forever.
        for (auto& pending : m_shared->Queue) {
            m_shared->SetDelivery(pending.EventId,
                                  SentryDelivery{SentryDeliveryState::NotReached, std::nullopt, "client closed"});
        }
        m_shared->Queue.clear();
        // An aborted request normally answers for itself; if it did not, say it was not reached.
        if (m_shared->InFlight) {
            const auto it = m_shared->Deliveries.find(m_shared->InFlightId);
            // An outcome that OnFinished recorded during the abort is kept; an entry still marked
            // as queued is replaced.
            if (it != m_shared->Deliveries.end() && it->second.State == SentryDeliveryState::Queued) {
                it->second = SentryDelivery{SentryDeliveryState::NotReached, std::nullopt, "client closed"};
            }
        }
        m_shared->InFlight = false;
        m_shared->InFlightId.clear();
        m_shared->Worker = nullptr;
        m_shared->Thread = nullptr;
    }
    m_shared->Changed.notify_all();
}

} // namespace Norv::Vorerev::App::Services::Diagnostics
