// One tab as the main window shows it: the application header over the tab's content, at a
// window size of the program's own (its default 1280x820, or its minimum width).
import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Gallery

Rectangle {
    id: page

    property int tab: 0
    // The tab's view; it fills what the header leaves.
    default property alias content: body.data

    width: 1280
    height: 820
    color: Theme.NorvAppBgBrush

    ShellViewModelStandIn {
        id: shell
        Component.onCompleted: {
            shell.Settings = AppSettings
            shell.SelectedTab = page.tab
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        AppHeader {
            viewModel: shell
            Layout.fillWidth: true
            Layout.preferredHeight: 56
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.NorvBorderBrush }
        Item {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }
}
