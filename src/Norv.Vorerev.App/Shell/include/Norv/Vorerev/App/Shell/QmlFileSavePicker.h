#pragma once

#include "Norv/Vorerev/App/IFileSavePicker.h"
#include "Norv/Vorerev/App/IMainWindowProvider.h"

#include <QString>
#include <QUrl>

#include <memory>

namespace Norv::Vorerev::App::Shell {

// The desktop's save-file picker (Qt Quick Dialogs' FileDialog, Shell/Qml/SaveFilePicker.qml)
// over the main window, or over the modal dialog on it that asked. None when the user cancels,
// and without showing anything while there is no main window. InvalidOperationException when the picker cannot be built or the chosen
// place is not a local file. UI thread only.
class QmlFileSavePicker final : public IFileSavePicker {
public:
    explicit QmlFileSavePicker(std::shared_ptr<const IMainWindowProvider> mainWindow);

    QCoro::Task<std::optional<QString>> PickAsync(FileSavePickerRequest request) override;

    // The local path of the picker's answer; a folder gets the suggested file name.
    // InvalidOperationException for a place that is not a local file.
    static QString ChosenPath(const QUrl& chosen, const QString& suggestedFileName);

private:
    std::shared_ptr<const IMainWindowProvider> m_mainWindow;
};

} // namespace Norv::Vorerev::App::Shell
