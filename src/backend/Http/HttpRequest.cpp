/*
 * Implements header and option access for requests, header lookup for responses, and the default
 * forwarding of a delegating handler. Header names are compared without regard to case throughout.
 */
#include "Norv/Vorerev/Auth/Http/HttpRequest.h"
#include "Norv/Vorerev/Auth/Http/HttpMessageHandler.h"
#include "Norv/Vorerev/Auth/Http/HttpResponse.h"

#include "Norv/Base/Exceptions.h"

#include <algorithm>

namespace Norv::Vorerev::Auth::Http {

namespace {
bool SameName(const QByteArray& a, const QByteArray& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

std::optional<QByteArray> FindHeader(const std::vector<HttpHeader>& headers, const QByteArray& name) {
    // The first match wins, so with repeated headers the later values are not returned.
    for (const auto& header : headers) {
        if (SameName(header.Name, name)) {
            return header.Value;
        }
    }
    return std::nullopt;
}
} // namespace

void HttpRequest::SetHeader(const QByteArray& name, const QByteArray& value) {
    // Removing first makes this a replacement: setting "accept" drops every existing "Accept" and
    // leaves a single entry at the end.
    RemoveHeader(name);
    Headers.push_back(HttpHeader{name, value});
}

void HttpRequest::RemoveHeader(const QByteArray& name) {
    // remove_if only moves the kept headers forward, in their old order; erase then cuts off the
    // leftover tail.
    Headers.erase(std::remove_if(Headers.begin(), Headers.end(),
                                 [&](const HttpHeader& header) { return SameName(header.Name, name); }),
                  Headers.end());
}

std::optional<QByteArray> HttpRequest::Header(const QByteArray& name) const {
    return FindHeader(Headers, name);
}

void HttpRequest::SetOption(std::string_view key, bool value) {
    m_options.insert_or_assign(std::string(key), value);
}

std::optional<bool> HttpRequest::Option(std::string_view key) const {
    // Searching by string_view needs a map with transparent comparison, so keep that in its
    // declaration.
    const auto it = m_options.find(key);
    if (it == m_options.end()) {
        // An option that was never set stays distinct from one set to false.
        return std::nullopt;
    }
    return it->second;
}

std::optional<QByteArray> HttpResponse::Header(const QByteArray& name) const {
    return FindHeader(Headers, name);
}

QCoro::Task<HttpResponse> DelegatingHandler::SendAsync(HttpRequest request, std::stop_token token) {
    // A missing inner handler throws inside the coroutine, so the caller sees the exception when
    // awaiting the task.
    co_return co_await Inner().SendAsync(std::move(request), std::move(token));
}

HttpMessageHandler& DelegatingHandler::Inner() const {
    if (!m_inner) {
        throw Norv::Base::InvalidOperationException("The handler has no inner handler.");
    }
    return *m_inner;
}

} // namespace Norv::Vorerev::Auth::Http
