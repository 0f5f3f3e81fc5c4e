// The component sandbox over its demo values, with a success toast over it.
import QtQuick
import QtQuick.Window
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Vorerev.DevTools
import Norv.Gallery

Rectangle {
    id: page
    width: 1180
    height: 920
    color: Theme.NorvAppBgBrush

    readonly property QtObject model: GalleryDevTools.sandbox()

    SandboxView {
        anchors.fill: parent
        viewModel: page.model
    }

    ToastHost {
        id: toasts
        anchors.fill: parent
        service: GalleryDevTools.toasts
    }

    // Toasts arrive once the page sits in its window.
    readonly property bool inWindow: Window.window !== null
    onInWindowChanged: if (inWindow) page.model.ShowSuccessToastCommand.Execute()
}
