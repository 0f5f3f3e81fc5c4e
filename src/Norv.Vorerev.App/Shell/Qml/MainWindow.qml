import QtQuick
import QtQuick.Window
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Vorerev.Views

// The program's one main window for the whole run: it shows the root model's current screen,
// with the toast layer over it (the host gives the layer the process's toast service).
Window {
    id: window
    objectName: "MainWindow"

    required property QtObject rootModel

    width: 1280
    height: 820
    minimumWidth: 960
    minimumHeight: 640
    visible: true
    color: Theme.NorvAppBgBrush
    title: rootModel && rootModel.Settings ? rootModel.Settings.WindowTitle : ""

    ScreenHost {
        id: host
        objectName: "ScreenHost"
        anchors.fill: parent
        model: window.rootModel ? window.rootModel.CurrentViewModel : null
    }

    ToastHost {
        id: toastHostLayer
        objectName: "ToastHostLayer"
        anchors.fill: parent
    }
}
