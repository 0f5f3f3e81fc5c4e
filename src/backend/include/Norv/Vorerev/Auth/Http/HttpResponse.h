#pragma once

#include "Norv/Vorerev/Auth/Http/HttpHeader.h"

#include <QByteArray>

#include <optional>
#include <vector>

namespace Norv::Vorerev::Auth::Http {

// A whole reply: status, the server's reason phrase (empty when it sent none), headers, body.
struct HttpResponse {
    int StatusCode = 0;
    QByteArray ReasonPhrase;
    std::vector<HttpHeader> Headers;
    QByteArray Content;

    bool IsSuccessStatusCode() const noexcept { return StatusCode >= 200 && StatusCode <= 299; }
    std::optional<QByteArray> Header(const QByteArray& name) const;
};

} // namespace Norv::Vorerev::Auth::Http
