#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <stop_token>

namespace Norv::Vorerev::App::Services {

// Opens a web address with the desktop's handler (the default browser).
class IExternalUriLauncher {
public:
    virtual ~IExternalUriLauncher() = default;
    virtual QCoro::Task<void> OpenAsync(QString address, std::stop_token token) = 0;
};

} // namespace Norv::Vorerev::App::Services
