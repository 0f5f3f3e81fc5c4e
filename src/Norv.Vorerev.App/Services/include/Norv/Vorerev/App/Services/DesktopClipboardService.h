#pragma once

#include "Norv/Vorerev/App/IMainWindowProvider.h"
#include "Norv/Vorerev/App/Services/IClipboardService.h"

#include <memory>

namespace Norv::Vorerev::App::Services {

// The clipboard of the main window's desktop. Without a main window, or on a platform without a
// clipboard, copying does nothing and does not fail.
class DesktopClipboardService final : public IClipboardService {
public:
    explicit DesktopClipboardService(std::shared_ptr<const IMainWindowProvider> mainWindow);

    // OperationCanceledException when the token is already stopped.
    QCoro::Task<void> SetTextAsync(QString text, std::stop_token token) override;

private:
    std::shared_ptr<const IMainWindowProvider> m_mainWindow;
};

} // namespace Norv::Vorerev::App::Services
