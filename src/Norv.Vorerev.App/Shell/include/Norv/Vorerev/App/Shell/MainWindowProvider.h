#pragma once

#include "Norv/Vorerev/App/IMainWindowProvider.h"

#include <QPointer>
#include <QWindow>

#include <mutex>

namespace Norv::Vorerev::App::Shell {

// The main window once the host has made it; none before, and none again once it is gone.
class MainWindowProvider final : public IMainWindowProvider {
public:
    QWindow* MainWindow() const override;
    void SetMainWindow(QWindow* window);

private:
    mutable std::mutex m_mutex;
    QPointer<QWindow> m_window;
};

} // namespace Norv::Vorerev::App::Shell
