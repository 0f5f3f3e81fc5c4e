#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <stop_token>

namespace Norv::Vorerev::App::Services {

// Puts text on the desktop clipboard. Called on the UI thread.
class IClipboardService {
public:
    virtual ~IClipboardService() = default;
    virtual QCoro::Task<void> SetTextAsync(QString text, std::stop_token token) = 0;
};

} // namespace Norv::Vorerev::App::Services
