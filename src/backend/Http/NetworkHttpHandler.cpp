/*
 * Sends one HTTP request through QNetworkAccessManager and turns the finished reply into an
 * HttpResponse. SendAsync checks the address and headers, picks how the body travels, waits on the
 * event loop, then reads status, headers and content. A server status, even an error such as 404,
 * comes back as a response. A reply without one becomes an HttpRequestException, whose flag tells
 * the retry layer whether the request may have reached the server.
 */
#include "Norv/Vorerev/Auth/Http/NetworkHttpHandler.h"

#include "Http/ThreadPoster.h"
#include "Norv/Base/Cancellation.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Auth/Http/AuthHttpOptions.h"
#include "Norv/Vorerev/Auth/Http/HttpRequestException.h"
#include "Norv/Vorerev/Auth/Http/HttpText.h"

#include <QCoro/QCoroNetworkReply>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

namespace Norv::Vorerev::Auth::Http {

namespace {

// Deletion goes through the event loop because the code may be resumed from inside the reply's own
// finished signal, where deleting it at once would pull the object from under Qt.
struct DeleteLater {
    void operator()(QNetworkReply* reply) const {
        if (reply != nullptr) {
            reply->deleteLater();
        }
    }
};

// The body of a single-use request. Qt's HTTP stack quietly sends a request again when the
// connection closes before the reply; it rewinds the body first, and this body cannot be
// rewound, so such a request fails (ContentReSendError) instead of going out twice.
class OneShotBody final : public QIODevice {
public:
    explicit OneShotBody(QByteArray bytes) : m_bytes(std::move(bytes)) { open(QIODevice::ReadOnly); }

    // Sequential means no random access, and it also makes QIODevice::bytesAvailable count just
    // its own read buffer instead of size minus position, which bytesAvailable and atEnd below
    // rely on.
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    bool seek(qint64) override { return false; }
    // Adds what is still unread here to what QIODevice has already pulled into its buffer: with 10
    // bytes, m_read at 4 and 3 bytes buffered, the answer is 6 + 3 = 9.
    qint64 bytesAvailable() const override { return (m_bytes.size() - m_read) + QIODevice::bytesAvailable(); }
    qint64 size() const override { return m_bytes.size(); }
    bool atEnd() const override { return m_read >= m_bytes.size() && QIODevice::bytesAvailable() == 0; }

protected:
    // Copies the next slice and moves m_read forward. With 10 bytes and maxSize 8, the first call
    // gives 8, the second 2, and the third -1, which marks the end; a zero maxSize before the end
    // gives 0 instead.
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 count = std::min<qint64>(maxSize, m_bytes.size() - m_read);
        if (count <= 0) {
            return m_read >= m_bytes.size() ? -1 : 0;
        }
        std::memcpy(data, m_bytes.constData() + m_read, static_cast<std::size_t>(count));
        m_read += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_read = 0;
};

} // namespace

NetworkHttpHandler::NetworkHttpHandler() : m_manager(std::make_unique<QNetworkAccessManager>()) {
    // A 3xx reply is returned as it is, so the headers of the request are not carried on to
    // another address. With strict transport security off, the manager does not rewrite an http
    // address to https from remembered hosts.
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_manager->setStrictTransportSecurityEnabled(false);
}

NetworkHttpHandler::~NetworkHttpHandler() = default;

QCoro::Task<HttpResponse> NetworkHttpHandler::SendAsync(HttpRequest request, std::stop_token token) {
    Norv::Base::ThrowIfCancellationRequested(token);
    const QUrl url = request.Url;
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.isRelative() || (scheme != "http" && scheme != "https")) {
        throw Norv::Base::ArgumentException("The request address must be an absolute http or https address.",
                                            "request");
    }
    for (const auto& header : request.Headers) {
        // Name and value are both checked before anything is sent, since a line break in either
        // could begin another header line. An empty name is refused too.
        if (!HttpText::IsSafeHeaderValue(header.Value) || !HttpText::IsSafeHeaderValue(header.Name) ||
            header.Name.isEmpty()) {
            throw Norv::Base::ArgumentException(
                "The header '" + header.Name.toStdString() + "' holds control characters.", "request");
        }
    }

    QNetworkRequest networkRequest(url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    if (scheme == "https") {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        networkRequest.setSslConfiguration(tls);
    }
    for (const auto& header : request.Headers) {
        networkRequest.setRawHeader(header.Name, header.Value);
    }

    std::unique_ptr<QNetworkReply, DeleteLater> reply;
    if (request.Content && request.Option(AuthHttpOptions::SingleUse).value_or(false)) {
        // Without this attribute Qt would first read the whole sequential body into a buffer of
        // its own, which it could rewind and send again. Unbuffered upload needs the length stated
        // up front, hence the header below.
        networkRequest.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        networkRequest.setHeader(QNetworkRequest::ContentLengthHeader, request.Content->size());
        auto* body = new OneShotBody(*request.Content);
        reply.reset(m_manager->sendCustomRequest(networkRequest, request.Method, body));
        // The body must live as long as the reply that reads from it; as its child it is deleted
        // together with it.
        body->setParent(reply.get());
    } else if (request.Content) {
        reply.reset(m_manager->sendCustomRequest(networkRequest, request.Method, *request.Content));
    } else if (request.Method == "POST" || request.Method == "PUT" || request.Method == "PATCH") {
        // These methods normally carry a body, so an explicit empty one is sent when the caller
        // gave none.
        reply.reset(m_manager->sendCustomRequest(networkRequest, request.Method, QByteArray()));
    } else {
        reply.reset(m_manager->sendCustomRequest(networkRequest, request.Method));
    }

    // A stop may come from any thread; the abort runs on this one.
    auto poster = std::make_shared<Detail::ThreadPoster>();
    // Becomes null once the reply is deleted, so a late abort finds nothing to touch.
    QPointer<QNetworkReply> guarded(reply.get());
    std::optional<std::stop_callback<std::function<void()>>> onStop;
    // If the token is already stopped, this callback runs right here, but Post only queues the
    // abort, so it takes effect during the wait below.
    onStop.emplace(token, std::function<void()>([poster, guarded] {
                       poster->Post([guarded] {
                           if (guarded) {
                               guarded->abort();
                           }
                       });
                   }));

    if (!reply->isFinished()) {
        co_await qCoro(reply.get()).waitForFinished();
    }
    // Order matters: destroying the stop callback waits for one still running on another thread,
    // so no new post can come afterwards. Closing the poster then drops an abort that is queued
    // but not yet run.
    onStop.reset();
    poster->Close();

    // An aborted reply also looks like a network failure; checking the token first reports it as a
    // cancellation.
    Norv::Base::ThrowIfCancellationRequested(token);

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || status.toInt() <= 0) {
        // Qt's own text may quote the full address; show it without the query.
        QString reason = reply->error() == QNetworkReply::ContentReSendError
                             ? QStringLiteral("The connection closed before the reply; the request is not sent twice")
                             : reply->errorString();
        // The address may appear in readable or in percent-encoded form, so both spellings are
        // replaced.
        reason.replace(url.toString(), QString::fromStdString(HttpText::UrlForLog(url)));
        reason.replace(url.toString(QUrl::FullyEncoded), QString::fromStdString(HttpText::UrlForLog(url)));
        // Only a connection that was never made proves the request never reached the server.
        const auto error = reply->error();
        const bool mayHaveLeft =
            error != QNetworkReply::ConnectionRefusedError && error != QNetworkReply::HostNotFoundError;
        throw HttpRequestException(fmt::format("{} ({} {})", reason.toStdString(), request.Method.toStdString(),
                                               HttpText::UrlForLog(url)),
                                   mayHaveLeft);
    }

    HttpResponse response;
    response.StatusCode = status.toInt();
    response.ReasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    for (const auto& [name, value] : reply->rawHeaderPairs()) {
        response.Headers.push_back(HttpHeader{name, value});
    }
    response.Content = reply->readAll();
    co_return response;
}

} // namespace Norv::Vorerev::Auth::Http
