/*
 * Hands an address to the desktop's URL handler once it has passed the address policy that the
 * auth code supplies. The opener can be replaced through the second constructor and is otherwise
 * QDesktopServices. OpenAsync does its work without suspending and reports cancellation, a refused
 * address and a handler that declines as exceptions.
 */
#include "Norv/Vorerev/App/Services/SystemExternalUriLauncher.h"

#include "Norv/Base/Cancellation.h"
#include "Norv/Base/Exceptions.h"
#include "Norv/Vorerev/Auth/BackendAddressPolicy.h"

#include <QDesktopServices>

namespace Norv::Vorerev::App::Services {

SystemExternalUriLauncher::SystemExternalUriLauncher()
    : m_opener([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {}

SystemExternalUriLauncher::SystemExternalUriLauncher(Opener opener) : m_opener(std::move(opener)) {
    if (!m_opener) {
        throw Norv::Base::ArgumentNullException("opener");
    }
}

bool SystemExternalUriLauncher::IsAllowed(const QString& address) {
    const QByteArray utf8 = address.trimmed().toUtf8();
    return Norv::Vorerev::Auth::BackendAddressPolicy::IsAllowedHttpAddress(
        std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

QCoro::Task<void> SystemExternalUriLauncher::OpenAsync(QString address, std::stop_token token) {
    Norv::Base::ThrowIfCancellationRequested(token);
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    // Strict parsing does not repair a malformed address. The conditions run left to right, so the
    // policy sees only absolute addresses that Qt could parse.
    if (!url.isValid() || url.isRelative() || !IsAllowed(address)) {
        throw Norv::Base::ArgumentException("Only https addresses, or http to this machine, may be opened.", "address");
    }
    if (!m_opener(url)) {
        throw Norv::Base::InvalidOperationException("No handler opened the address.");
    }
    co_return;
}

} // namespace Norv::Vorerev::App::Services
