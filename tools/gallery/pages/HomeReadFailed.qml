// The Home tab when the selected account's sets could not be read: nothing counted, the notice
// and Retry in the list's place.
import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Views
import Norv.Testing.Tabs

Rectangle {
    id: page
    width: 1480
    height: 920
    color: Theme.NorvAppBgBrush

    readonly property var home: TabModels.homeFailing(page, 1000)
    readonly property bool settled: home.LedgerReadFailed

    VorerevTerminalPreview {
        anchors.fill: parent
        viewModel: page.home
    }
}
