import QtQuick
import QtQuick.Window
import Norv.Vorerev.Foundation

// The strategies preview's window: the Strategy tab's list beside the developer panel.
Window {
    id: window
    objectName: "StrategiesPreviewWindow"

    required property QtObject viewModel

    width: 1280
    height: 860
    minimumWidth: 960
    minimumHeight: 640
    visible: true
    color: Theme.NorvAppBgBrush
    title: "NORV Vorerev — Strategies preview"

    StrategiesPreviewPanel {
        objectName: "StrategiesPreviewPanel"
        anchors.fill: parent
        viewModel: window.viewModel
    }
}
