// The state preview showing the sign-in screen waiting for approval with the mock code.
import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.DevTools
import Norv.Gallery

Rectangle {
    id: page
    width: 1480
    height: 980
    color: Theme.NorvAppBgBrush

    DevToolsPanel {
        anchors.fill: parent
        viewModel: GalleryDevTools.devTools(6)
    }
}
