#include "Norv/Vorerev/Auth/Http/NetworkHttpHandler.h"

#include "Http/ThreadPoster.h"
#include "Norv/Base/Cancellation.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Auth/Http/HttpRequestException.h"
#include "Norv/Vorerev/Auth/Http/HttpText.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>

#include <fmt/format.h>

#include <functional>
#include <optional>

namespace Norv::Vorerev::Auth::Http {

namespace {

struct DeleteLater {
    void operator()(QNetworkReply* reply) const {
        if (reply != nullptr) {
            reply->deleteLater();
        }
    }
};

} // namespace

NetworkHttpHandler::NetworkHttpHandler() : m_manager(std::make_unique<QNetworkAccessManager>()) {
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
    if (request.Content) {
        reply.reset(m_manager->sendCustomRequest(networkRequest, request.Method, *request.Content));
    } else if (request.Method == "POST" || request.Method == "PUT" || request.Method == "PATCH") {
        reply.reset(m_manager->sendCustomRequest(networkRequest, request.Method, QByteArray()));
    } else {
        reply.reset(m_manager->sendCustomRequest(networkRequest, request.Method));
    }

    // A stop may come from any thread; the abort runs on this one.
    auto poster = std::make_shared<Detail::ThreadPoster>();
    QPointer<QNetworkReply> guarded(reply.get());
    std::optional<std::stop_callback<std::function<void()>>> onStop;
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
    onStop.reset();
    poster->Close();

    Norv::Base::ThrowIfCancellationRequested(token);

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || status.toInt() <= 0) {
        // Qt's own text may quote the full address; show it without the query.
        QString reason = reply->errorString();
        reason.replace(url.toString(), QString::fromStdString(HttpText::UrlForLog(url)));
        reason.replace(url.toString(QUrl::FullyEncoded), QString::fromStdString(HttpText::UrlForLog(url)));
        throw HttpRequestException(fmt::format("{} ({} {})", reason.toStdString(), request.Method.toStdString(),
                                               HttpText::UrlForLog(url)));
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
