// The strategies preview: two sample instances beside the developer panel.
import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.DevTools
import Norv.Gallery

Rectangle {
    id: page
    width: 1280
    height: 860
    color: Theme.NorvAppBgBrush

    StrategiesPreviewPanel {
        anchors.fill: parent
        viewModel: GalleryDevTools.strategiesPreview()
    }
}
