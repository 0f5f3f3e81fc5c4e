// The Home tab with the bind-account dialog open over it, over a session without accounts (the
// dialog shows its real form).
import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Views
import Norv.Testing.Tabs

Rectangle {
    id: page
    width: 1480
    height: 920
    color: Theme.NorvAppBgBrush

    readonly property var home: TabModels.homeWithBindForm(page)
    Component.onCompleted: home.OpenBindModalCommand.Execute(undefined)

    VorerevTerminalPreview {
        anchors.fill: parent
        viewModel: page.home
    }
}
