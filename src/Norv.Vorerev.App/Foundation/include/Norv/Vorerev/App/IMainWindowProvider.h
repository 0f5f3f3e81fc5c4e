#pragma once

class QWindow;

namespace Norv::Vorerev::App {

// The program's main window, once it exists: owner of dialogs, gate of the clipboard.
class IMainWindowProvider {
public:
    virtual ~IMainWindowProvider() = default;
    virtual QWindow* MainWindow() const = 0;
};

} // namespace Norv::Vorerev::App
