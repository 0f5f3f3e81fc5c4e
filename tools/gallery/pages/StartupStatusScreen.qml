// The start-up status screen while start-up runs (left) and after it failed (right).
import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Views
import Norv.Gallery

Rectangle {
    id: page
    width: 1600
    height: 620
    color: Theme.NorvAppBgBrush

    Row {
        anchors.fill: parent
        StartupStatusView {
            width: page.width / 2
            height: page.height
            viewModel: GalleryScreens.status("StartupHeadingLoadingAccount", "StartupDetailLoadingAccount", false)
        }
        StartupStatusView {
            width: page.width / 2
            height: page.height
            viewModel: GalleryScreens.status("StartupHeadingStartupFailed", "StartupDetailSchemaTooNew", true)
        }
    }
}
