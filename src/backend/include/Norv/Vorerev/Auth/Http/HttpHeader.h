/*
 * Name and value pair, kept as raw bytes, used by requests and replies.
 */
#pragma once

#include <QByteArray>

namespace Norv::Vorerev::Auth::Http {

struct HttpHeader {
    QByteArray Name;
    QByteArray Value;

    // Case matters here, unlike in HttpRequest's lookup by name: "Content-Type" and "content-type"
    // are unequal.
    bool operator==(const HttpHeader&) const = default;
};

} // namespace Norv::Vorerev::Auth::Http
