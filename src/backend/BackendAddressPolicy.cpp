/*
 * Decides which backend addresses may be used: the secure scheme with any host, the plain scheme
 * only with a loopback host.
 */
#include "Norv/Vorerev/Auth/BackendAddressPolicy.h"

#include "Norv/Base/AbsoluteUri.h"
#include "Norv/Base/Text.h"

#include <QHostAddress>
#include <QString>
#include <QUrl>

namespace Norv::Vorerev::Auth {

namespace {

bool IsAllowed(std::string_view address, std::string_view secureScheme, std::string_view plainScheme) {
    const std::string_view trimmed = Norv::Base::Trim(address);
    if (!Norv::Base::IsAbsoluteUri(trimmed)) {
        return false;
    }
    const QUrl url(QString::fromUtf8(trimmed.data(), static_cast<qsizetype>(trimmed.size())), QUrl::StrictMode);
    // A host is needed even for the secure scheme, so this test comes before the scheme is looked
    // at.
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    const std::string scheme = url.scheme().toLower().toStdString();
    if (scheme == secureScheme) {
        return true;
    }
    return scheme == plainScheme && BackendAddressPolicy::IsLoopbackHost(url.host().toStdString());
}

} // namespace

bool BackendAddressPolicy::IsAllowedHttpAddress(std::string_view address) {
    return IsAllowed(address, "https", "http");
}

bool BackendAddressPolicy::IsAllowedWebSocketAddress(std::string_view address) {
    return IsAllowed(address, "wss", "ws");
}

bool BackendAddressPolicy::IsLoopbackHost(std::string_view host) {
    // An IPv6 literal may come in URL form: "[::1]" is cut to "::1", which QHostAddress can parse.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    if (host.empty()) {
        return false;
    }
    if (Norv::Base::EqualsIgnoreCase(host, "localhost")) {
        return true;
    }
    QHostAddress parsed;
    // Only literal addresses parse. Other host names are refused without a DNS lookup.
    if (!parsed.setAddress(QString::fromUtf8(host.data(), static_cast<qsizetype>(host.size())))) {
        return false;
    }
    return parsed.isLoopback();
}

} // namespace Norv::Vorerev::Auth
