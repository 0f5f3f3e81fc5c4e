import QtQuick
import Norv.Vorerev.Views

// Shows the view of the current screen model: the start-up status, sign-in or shell view. A
// new model always gets a new view, also when it is of the same kind as the last one.
//
// A view is built asynchronously, some objects per frame, so the window keeps drawing and
// taking input while a large screen (the shell) is made; the last view stays on screen until
// the next one is ready. Two loaders take turns: one shows, the other builds.
Item {
    id: root

    property QtObject model: null
    readonly property string kind: ScreenKinds.kindOf(model)
    readonly property Item view: d.shown ? d.shown.item : null

    QtObject {
        id: d
        property Loader shown: null
        property Loader building: null
    }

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
        const next = d.shown === first ? second : first
        // A build still running is for a model that is no longer current.
        next.source = ""
        d.building = null
        const file = viewFile(ScreenKinds.kindOf(model))
        if (file === "") {
            present(null)
            return
        }
        d.building = next
        next.setSource(Qt.resolvedUrl(file), { viewModel: model })
    }

    function present(loader) {
        const previous = d.shown
        d.shown = loader
        if (d.building === loader)
            d.building = null
        if (previous && previous !== loader)
            previous.source = ""
    }

    onModelChanged: rebuild()
    Component.onCompleted: rebuild()

    Loader {
        id: first
        objectName: "ScreenLoader"
        anchors.fill: parent
        asynchronous: true
        visible: d.shown === first
        onLoaded: if (d.building === first) root.present(first)
    }
    Loader {
        id: second
        objectName: "ScreenLoader"
        anchors.fill: parent
        asynchronous: true
        visible: d.shown === second
        onLoaded: if (d.building === second) root.present(second)
    }
}
