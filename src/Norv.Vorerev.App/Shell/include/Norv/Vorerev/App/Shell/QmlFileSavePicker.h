#pragma once

#include "Norv/Vorerev/App/IFileSavePicker.h"
#include "Norv/Vorerev/App/IMainWindowProvider.h"

#include <memory>

namespace Norv::Vorerev::App::Shell {

// The desktop's save-file picker (Qt Quick Dialogs' FileDialog, Shell/Qml/SaveFilePicker.qml)
// over the main window. None when the user cancels, and without showing anything while there
// is no main window. InvalidOperationException when the picker cannot be built or the chosen
// place is not a local file. UI thread only.
class QmlFileSavePicker final : public IFileSavePicker {
public:
    explicit QmlFileSavePicker(std::shared_ptr<const IMainWindowProvider> mainWindow);

    QCoro::Task<std::optional<QString>> PickAsync(FileSavePickerRequest request) override;

private:
    std::shared_ptr<const IMainWindowProvider> m_mainWindow;
};

} // namespace Norv::Vorerev::App::Shell
