import QtQuick
import QtQuick.Window
import Norv.Vorerev.Foundation

// The developer tools' window: a state preview of the start-up and sign-in screens.
Window {
    id: window
    objectName: "DevToolsWindow"

    required property QtObject viewModel

    width: 1480
    height: 980
    minimumWidth: 1100
    minimumHeight: 720
    visible: true
    color: Theme.NorvAppBgBrush
    title: "NORV Vorerev — DevTools (state preview)"

    DevToolsPanel {
        objectName: "DevToolsPanel"
        anchors.fill: parent
        viewModel: window.viewModel
    }
}
