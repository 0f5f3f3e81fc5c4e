/*
 * Keeps the main window pointer under a mutex; the lock covers the pointer, not later use of the
 * window.
 */
#include "Norv/Vorerev/App/Shell/MainWindowProvider.h"

namespace Norv::Vorerev::App::Shell {

QWindow* MainWindowProvider::MainWindow() const {
    std::lock_guard lock(m_mutex);
    return m_window.data();
}

void MainWindowProvider::SetMainWindow(QWindow* window) {
    std::lock_guard lock(m_mutex);
    m_window = window;
}

} // namespace Norv::Vorerev::App::Shell
