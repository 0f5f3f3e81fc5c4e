#pragma once

#include <QByteArray>
#include <QUrl>

#include <string>
#include <string_view>

namespace Norv::Vorerev::Auth::Http {

// Text helpers of the backend client.
class HttpText {
public:
    // Percent-encodes every byte outside the unreserved set (letters, digits, "-", ".", "_", "~"),
    // as a URI data component; non-ASCII text goes as its UTF-8 bytes.
    static std::string EscapeDataString(std::string_view value);

    // The address without query, fragment or user information: the form for log lines and error
    // texts, since a query can carry a pairing code.
    static std::string UrlForLog(const QUrl& url);

    // False for a value holding CR, LF, NUL or another control character (horizontal tab aside),
    // which would let the value write header lines of its own.
    static bool IsSafeHeaderValue(const QByteArray& value) noexcept;

    // The standard reason phrase of a status ("Not Found"), empty for a status without one.
    static std::string_view StandardReasonPhrase(int statusCode) noexcept;
};

} // namespace Norv::Vorerev::Auth::Http
