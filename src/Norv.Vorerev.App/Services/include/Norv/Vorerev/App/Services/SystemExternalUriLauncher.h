#pragma once

#include "Norv/Vorerev/App/Services/IExternalUriLauncher.h"

#include <QUrl>

#include <functional>

namespace Norv::Vorerev::App::Services {

// Opens https addresses, and http ones only to this machine, through the desktop's URL opener
// (never a shell command line). Any other address is refused with an ArgumentException
// ("address") before anything starts: the addresses come from backend answers.
class SystemExternalUriLauncher final : public IExternalUriLauncher {
public:
    // The desktop's opener; true when a handler took the address.
    using Opener = std::function<bool(const QUrl&)>;

    SystemExternalUriLauncher();
    explicit SystemExternalUriLauncher(Opener opener);

    // OperationCanceledException when the token is already stopped; InvalidOperationException
    // when no handler takes the address. The handler is not waited for.
    QCoro::Task<void> OpenAsync(QString address, std::stop_token token) override;

    static bool IsAllowed(const QString& address);

private:
    Opener m_opener;
};

} // namespace Norv::Vorerev::App::Services
