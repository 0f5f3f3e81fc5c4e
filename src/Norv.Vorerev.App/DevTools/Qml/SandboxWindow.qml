import QtQuick
import QtQuick.Window
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// The component sandbox's window; the host gives the toast layer the toast service.
Window {
    id: window
    objectName: "SandboxWindow"

    required property QtObject viewModel

    width: 1180
    height: 940
    minimumWidth: 900
    minimumHeight: 640
    visible: true
    color: Theme.NorvAppBgBrush
    title: "NORV Vorerev — Component sandbox"

    SandboxView {
        objectName: "SandboxView"
        anchors.fill: parent
        viewModel: window.viewModel
    }

    ToastHost {
        objectName: "ToastHostLayer"
        anchors.fill: parent
    }
}
