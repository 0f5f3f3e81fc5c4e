/*
 * Puts text on the system clipboard and quietly does nothing when there is no main window or no
 * clipboard; a stop request throws instead.
 */
#include "Norv/Vorerev/App/Services/DesktopClipboardService.h"

#include "Norv/Base/Cancellation.h"

#include <QClipboard>
#include <QGuiApplication>

namespace Norv::Vorerev::App::Services {

DesktopClipboardService::DesktopClipboardService(std::shared_ptr<const IMainWindowProvider> mainWindow)
    : m_mainWindow(std::move(mainWindow)) {}

QCoro::Task<void> DesktopClipboardService::SetTextAsync(QString text, std::stop_token token) {
    // Tested once at the start; a stop requested later has no effect on the copy.
    Norv::Base::ThrowIfCancellationRequested(token);
    if (!m_mainWindow || m_mainWindow->MainWindow() == nullptr) {
        co_return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) {
        co_return;
    }
    clipboard->setText(text, QClipboard::Clipboard);
}

} // namespace Norv::Vorerev::App::Services
