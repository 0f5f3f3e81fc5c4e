// The instance screen's set log and past sets rail when the ledger could not be read: the
// counts read "—" and each list says so, with Retry.
import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing.Ui

Rectangle {
    id: page
    width: 1320
    height: 360
    color: Theme.NorvAppBgBrush

    FakeInstancePanelsViewModel {
        id: failed
        LedgerReadFailed: true
        Component.onCompleted: failed.set("Settings", AppSettings)
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: Theme.NorvPanelBgBrush
            border.width: 1
            border.color: Theme.NorvBorderBrush
            radius: 10
            clip: true
            InstanceExecutionSetsLog { anchors.fill: parent; viewModel: failed }
        }
        Rectangle {
            Layout.preferredWidth: 300
            Layout.fillHeight: true
            color: Theme.NorvPanelBgBrush
            border.width: 1
            border.color: Theme.NorvBorderBrush
            radius: 10
            clip: true
            PastSetsRail { anchors.fill: parent; viewModel: failed }
        }
    }
}
