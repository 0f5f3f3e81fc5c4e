import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Vorerev.Views

// The wizard's bottom row under every step: the start-error banner, the progress text and
// the Back and Next buttons. It validates nothing: the buttons follow the commands, and a
// field whose text is no value is named beside them.
Rectangle {
    id: root

    property StrategyWizardViewModel vm: null
    readonly property var settings: vm && vm.Settings ? vm.Settings : FallbackSettings
    readonly property bool isLastStep: vm ? vm.IsLastStep : false

    implicitHeight: column.implicitHeight + 28 + 1
    color: Theme.NorvWorkspaceBgBrush

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 1
        color: Theme.NorvBorderBrush
    }

    ColumnLayout {
        id: column
        x: 20
        y: 15
        width: parent.width - 40
        spacing: 10

        InfoBanner {
            objectName: "StartErrorBanner"
            Layout.fillWidth: true
            severity: 4
            title: root.settings.WzStartFailedTitle
            body: root.vm ? root.vm.ErrorMessage : ""
            isDismissible: false
            visible: root.vm ? root.vm.HasError : false
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            NorvText {
                objectName: "ProgressText"
                Layout.alignment: Qt.AlignVCenter
                text: root.vm ? root.vm.ProgressLabel : ""
                font.pixelSize: 11
                color: Theme.NorvMutedBrush
            }
            // The field that holds text that is no value, named where Next is off.
            Item {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                implicitHeight: fieldIssue.visible ? fieldIssue.implicitHeight : 0
                NorvText {
                    id: fieldIssue
                    objectName: "FieldIssueText"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.vm ? root.vm.HasFieldIssues : false
                    text: root.vm ? root.vm.FieldIssueText : ""
                    horizontalAlignment: Text.AlignRight
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: Theme.NorvDangerBrush
                }
            }
            NorvButton {
                objectName: "BackButton"
                Layout.alignment: Qt.AlignVCenter
                styleClasses: ["btnSm"]
                command: root.vm ? root.vm.BackCommand : null
                contentItem: Row {
                    spacing: 6
                    NorvIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        icon: "ArrowLeft"
                        size: 12
                    }
                    NorvText {
                        objectName: "Caption"
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.settings.WzBack
                    }
                }
            }
            NorvButton {
                objectName: "NextButton"
                Layout.alignment: Qt.AlignVCenter
                styleClasses: ["btnPrimarySm"]
                command: root.vm ? root.vm.NextCommand : null
                contentItem: Row {
                    spacing: 6
                    NorvIcon {
                        objectName: "LightningIcon"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: root.isLastStep
                        icon: "LightningBolt"
                        size: 12
                    }
                    NorvText {
                        objectName: "Caption"
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.vm ? root.vm.NextLabel : ""
                    }
                    NorvIcon {
                        objectName: "ArrowIcon"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !root.isLastStep
                        icon: "ArrowRight"
                        size: 12
                    }
                }
            }
        }
    }
}
