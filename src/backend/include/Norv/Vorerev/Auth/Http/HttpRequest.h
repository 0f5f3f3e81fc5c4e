#pragma once

#include "Norv/Base/TimeSpan.h"
#include "Norv/Vorerev/Auth/Http/HttpHeader.h"

#include <QByteArray>
#include <QUrl>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::Auth::Http {

// One request through the handler chain. Content is kept as bytes so a handler can send the
// same request again. Content headers ("Content-Type") live with the others.
class HttpRequest {
public:
    QByteArray Method = "GET";
    // Relative to the client's base address until the client resolves it.
    QUrl Url;
    std::vector<HttpHeader> Headers;
    std::optional<QByteArray> Content;
    // Replaces the client's time-out for this one request (its whole exchange, retries included).
    std::optional<Norv::Base::TimeSpan> Timeout;

    // Replaces every header of that name (compared without regard to case).
    void SetHeader(const QByteArray& name, const QByteArray& value);
    void RemoveHeader(const QByteArray& name);
    std::optional<QByteArray> Header(const QByteArray& name) const;

    void SetOption(std::string_view key, bool value);
    std::optional<bool> Option(std::string_view key) const;
    const std::map<std::string, bool, std::less<>>& Options() const noexcept { return m_options; }

private:
    std::map<std::string, bool, std::less<>> m_options;
};

} // namespace Norv::Vorerev::Auth::Http
