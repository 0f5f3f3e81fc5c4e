// The instance screen's lists when the ledger could not be read: the open legs, the set log and
// the past sets rail each say so, with Retry, and their counts and net read "—".
import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing.Ui

Rectangle {
    id: page
    width: 1480
    height: 420
    color: Theme.NorvAppBgBrush

    // Set from script: in a declaration an upper-case name reads as a type (here the
    // LedgerReadFailed control), not as the property, and the page would not load.
    FakeInstancePanelsViewModel {
        id: failed
        Component.onCompleted: {
            failed.set("Settings", AppSettings)
            failed.LedgerReadFailed = true
        }
    }
    FakeInstanceDetailViewModel {
        id: legsFailed
        Component.onCompleted: {
            legsFailed.Settings = AppSettings
            legsFailed.status = "Hedging"
            legsFailed.PositionsReadFailed = true
        }
    }

    component Panel: Rectangle {
        Layout.fillHeight: true
        color: Theme.NorvPanelBgBrush
        border.width: 1
        border.color: Theme.NorvBorderBrush
        radius: 10
        clip: true
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12
        Panel {
            Layout.preferredWidth: 460
            PositionsTable { width: parent.width; viewModel: legsFailed }
        }
        Panel {
            Layout.fillWidth: true
            InstanceExecutionSetsLog { anchors.fill: parent; viewModel: failed }
        }
        Panel {
            Layout.preferredWidth: 300
            PastSetsRail { anchors.fill: parent; viewModel: failed }
        }
    }
}
