// The state preview showing the start-up screen locked for a required update, with the
// release note of the language it was built in.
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
        viewModel: GalleryDevTools.devTools(3)
    }
}
