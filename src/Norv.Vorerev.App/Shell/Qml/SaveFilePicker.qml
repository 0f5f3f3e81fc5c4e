import QtQuick
import QtQuick.Dialogs

// The desktop's save-file picker; finished tells the one who opened it how it ended.
FileDialog {
    id: picker
    objectName: "SaveFilePicker"

    signal finished(bool accepted)

    fileMode: FileDialog.SaveFile
    onAccepted: picker.finished(true)
    onRejected: picker.finished(false)
}
