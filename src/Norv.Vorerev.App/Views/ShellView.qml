import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Vorerev.Views

// The signed-in screen: the application header over one page per tab, Home, Strategy, History
// and Mine, of which the shell's selected tab is shown.
Item {
    id: root
    objectName: "ShellView"

    property QtObject viewModel: null
    readonly property int selectedTab: viewModel ? viewModel.SelectedTab : 0

    Rectangle {
        anchors.fill: parent
        color: Theme.NorvAppBgBrush
    }

    ColumnLayout {
        objectName: "ShellRoot"
        anchors.fill: parent
        spacing: 0

        AppHeader {
            id: header
            objectName: "AppHeader"
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            viewModel: root.viewModel
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Theme.NorvBorderBrush
        }

        // What the ledger cannot store, or has no room for: shown while it holds.
        Rectangle {
            id: ledgerBar
            objectName: "LedgerHealthBar"
            readonly property QtObject health: root.viewModel ? root.viewModel.LedgerHealth : null
            Layout.fillWidth: true
            Layout.preferredHeight: visible ? ledgerText.implicitHeight + 16 : 0
            visible: health ? health.IsShown : false
            color: Theme.NorvAppBgBrush
            NorvText {
                id: ledgerText
                objectName: "LedgerHealthText"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: ledgerBar.health ? ledgerBar.health.Text : ""
            }
        }

        // Orders open at a bound account's broker that the ledger does not hold: every account's,
        // but only its own accounts' while an instance's screen is shown.
        UnrecordedOrdersPanel {
            objectName: "ShellUnrecordedOrders"
            readonly property QtObject strategies: root.viewModel ? root.viewModel.StrategiesIndex : null
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            source: root.viewModel ? root.viewModel.UnrecordedOrders : null
            instance: root.selectedTab === 1 && strategies && strategies.IsInstanceOpen === true
                      ? strategies.ActiveInstance : null
        }

        // A found update, offered to the signed-in user: install now, or later.
        Rectangle {
            id: updateBar
            objectName: "UpdateOfferBar"
            readonly property QtObject offer: root.viewModel ? root.viewModel.UpdateOffer : null
            Layout.fillWidth: true
            Layout.preferredHeight: visible ? 48 : 0
            visible: offer ? offer.IsOffered : false
            color: Theme.NorvAppBgBrush
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 8
                NorvText {
                    objectName: "UpdateOfferText"
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    text: updateBar.offer ? updateBar.offer.OfferText : ""
                }
                NorvButton {
                    objectName: "UpdateOfferLaterButton"
                    text: updateBar.offer ? updateBar.offer.LaterLabel : ""
                    command: updateBar.offer ? updateBar.offer.LaterCommand : null
                }
                NorvButton {
                    objectName: "UpdateOfferInstallButton"
                    styleClasses: ["brandCta"]
                    visible: updateBar.offer ? !updateBar.offer.IsPackageManaged : false
                    text: updateBar.offer ? updateBar.offer.InstallLabel : ""
                    command: updateBar.offer ? updateBar.offer.InstallCommand : null
                }
            }
        }

        StackLayout {
            objectName: "TabPages"
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: root.selectedTab

            VorerevTerminalPreview {
                objectName: "HomePage"
                viewModel: root.viewModel ? root.viewModel.Terminal : null
            }
            StrategiesIndexView {
                objectName: "StrategyPage"
                viewModel: root.viewModel ? root.viewModel.StrategiesIndex : null
            }
            ExecutionLogView {
                objectName: "HistoryPage"
                viewModel: root.viewModel ? root.viewModel.ExecutionLog : null
            }
            SettingsView {
                objectName: "MinePage"
                viewModel: root.viewModel ? root.viewModel.Diagnostics : null
            }
        }
    }
}
