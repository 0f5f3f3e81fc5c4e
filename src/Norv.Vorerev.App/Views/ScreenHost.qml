import QtQuick
import Norv.Vorerev.Views

// Shows the view of the current screen model: the start-up status, sign-in or shell view. A
// new model always gets a new view, also when it is of the same kind as the last one.
Item {
    id: root

    property QtObject model: null
    readonly property string kind: ScreenKinds.kindOf(model)
    readonly property Item view: loader.item

    function viewFile(k) {
        if (k === "status")
            return "StartupStatusView.qml"
        if (k === "signin")
            return "DeviceLoginView.qml"
        if (k === "shell")
            return "ShellView.qml"
        return ""
    }

    function rebuild() {
        loader.source = ""
        const file = viewFile(ScreenKinds.kindOf(model))
        if (file !== "")
            loader.setSource(Qt.resolvedUrl(file), { viewModel: model })
    }

    onModelChanged: rebuild()
    Component.onCompleted: rebuild()

    Loader {
        id: loader
        objectName: "ScreenLoader"
        anchors.fill: parent
    }
}
