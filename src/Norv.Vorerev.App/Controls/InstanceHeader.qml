import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// The top strip of an instance's detail screen: back to all instances, the strategy logo,
// name and label with the broker line, id, start or end time and running time, the state
// badge and the pause, resume, stop and restart actions. Everything is the view model's
// (`viewModel`, the instance screen's); a view model of another kind leaves the strip empty.
// Pause and Resume both run PauseCommand, which pauses or resumes as the engine's status
// says; each button is enabled while its command can run.
Item {
    id: root

    property var viewModel: null

    // The instance screen's view model, known by its commands; else null.
    readonly property var vm: viewModel && viewModel.BackCommand !== undefined
                              && viewModel.PauseCommand !== undefined && viewModel.StopCommand !== undefined
                              && viewModel.RestartCommand !== undefined ? viewModel : null
    readonly property var labelSettings: labels.settings

    readonly property bool isActive: vm ? vm.IsActive === true : false
    readonly property bool isPaused: vm ? vm.IsPaused === true : false
    readonly property bool isEnded: vm ? vm.IsEnded === true : false
    // A parked instance, or a set left to the user: the card's Resume and End, not pause and stop.
    readonly property bool parkedActions: vm ? vm.OffersParkedActions === true : false

    implicitWidth: grid.implicitWidth + 2 * 18
    implicitHeight: grid.implicitHeight + 2 * 12

    LabelSource {
        id: labels
        viewModel: root.vm
    }

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    component MetaText: Text {
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        textFormat: Text.PlainText
        font.family: ControlFonts.uiFamily
        font.pixelSize: 11
        color: Theme.NorvMutedBrush
    }

    component ActionButton: NorvButton {
        id: button
        property string iconName: ""
        property string caption: ""

        contentItem: Row {
            spacing: 6
            NorvIcon {
                anchors.verticalCenter: parent.verticalCenter
                icon: button.iconName
                size: 12
            }
            NorvText {
                objectName: "Caption"
                anchors.verticalCenter: parent.verticalCenter
                text: button.caption
            }
        }
    }

    RowLayout {
        id: grid
        anchors.fill: parent
        anchors.leftMargin: 18
        anchors.rightMargin: 18
        anchors.topMargin: 12
        anchors.bottomMargin: 12
        spacing: 16

        NorvButton {
            objectName: "BackButton"
            Layout.alignment: Qt.AlignVCenter
            styleClasses: ["ghost"]
            command: root.vm ? root.vm.BackCommand : null
            contentItem: Row {
                spacing: 6
                NorvIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "ArrowLeft"
                    size: 14
                }
                NorvText {
                    objectName: "Caption"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.labelSettings.InAllInstances
                }
            }
        }

        StrategyLogo {
            objectName: "Logo"
            Layout.alignment: Qt.AlignVCenter
            size: 38
            iconSize: 22
        }

        ColumnLayout {
            objectName: "TitleBlock"
            Layout.alignment: Qt.AlignVCenter
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            spacing: 2

            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                Text {
                    objectName: "StrategyName"
                    Layout.alignment: Qt.AlignVCenter
                    text: root.vm ? root.textOf(root.vm.StrategyName) : ""
                    textFormat: Text.PlainText
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 16
                    font.weight: Font.Bold
                    color: Theme.NorvTextBrush
                }
                Text {
                    Layout.alignment: Qt.AlignVCenter
                    text: "·"
                    textFormat: Text.PlainText
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 14
                    color: Theme.NorvMutedBrush
                }
                Text {
                    objectName: "Label"
                    Layout.alignment: Qt.AlignVCenter
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    text: root.vm ? root.textOf(root.vm.Label) : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    color: Theme.NorvInk2Brush
                }
            }
            Text {
                objectName: "BrokerLine"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                visible: root.vm ? root.vm.HasBrokerLine === true : false
                text: root.vm ? root.textOf(root.vm.BrokerLine) : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: ControlFonts.uiFamily
                font.pixelSize: 11
                font.weight: Font.Medium
                color: Theme.NorvMutedBrush
            }
            Row {
                objectName: "MetaLine"
                spacing: 8

                MetaText {
                    objectName: "InstanceId"
                    text: root.vm ? root.textOf(root.vm.Id) : ""
                    font.family: ControlFonts.monoFamily
                }
                MetaText { text: "·" }
                MetaText {
                    objectName: "Timestamp"
                    text: root.vm ? root.textOf(root.vm.TimestampLabel) : ""
                }
                MetaText { text: "·" }
                // The caption ends in a space of its own, then one more before the value.
                MetaText {
                    objectName: "RuntimeLine"
                    text: root.labelSettings.InRuntimePrefix + " " + (root.vm ? root.textOf(root.vm.Runtime) : "")
                }
            }
        }

        BadgePill {
            objectName: "StateBadge"
            Layout.alignment: Qt.AlignVCenter
            text: root.vm ? root.textOf(root.vm.StateLabel) : ""
            kind: root.vm && root.vm.StateKind !== undefined ? root.vm.StateKind : 0
        }

        Row {
            objectName: "ActionBar"
            Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
            spacing: 6

            ActionButton {
                objectName: "PauseButton"
                styleClasses: ["btnSmTextWarning"]
                visible: root.isActive && !root.isPaused && !root.parkedActions
                command: root.vm ? root.vm.PauseCommand : null
                iconName: "Pause"
                caption: root.labelSettings.InPause
            }
            ActionButton {
                objectName: "ResumeButton"
                styleClasses: ["btnSmTextSuccess"]
                visible: root.isActive && root.isPaused && !root.parkedActions
                command: root.vm ? root.vm.PauseCommand : null
                iconName: "Play"
                caption: root.labelSettings.InResume
            }
            ActionButton {
                objectName: "StopButton"
                styleClasses: ["btnSmDanger"]
                visible: root.isActive && !root.parkedActions
                command: root.vm ? root.vm.StopCommand : null
                iconName: "Stop"
                caption: root.labelSettings.InStop
            }
            ActionButton {
                objectName: "ResumeParkedButton"
                styleClasses: ["btnSmTextSuccess"]
                visible: root.parkedActions && root.vm.OffersParkedResume === true
                command: root.vm ? root.vm.ResumeParkedCommand : null
                iconName: "Play"
                caption: root.labelSettings.InResume
            }
            ActionButton {
                objectName: "EndButton"
                styleClasses: ["btnSmDanger"]
                visible: root.parkedActions && root.vm.OffersEnd === true
                command: root.vm ? root.vm.EndCommand : null
                iconName: "StopCircleOutline"
                caption: root.vm && root.vm.EndText !== undefined ? root.vm.EndText : ""
            }
            ActionButton {
                objectName: "RestartButton"
                styleClasses: ["btnPrimarySm"]
                visible: root.isEnded
                command: root.vm ? root.vm.RestartCommand : null
                iconName: "Refresh"
                caption: root.labelSettings.InRestartSameConfig
            }
        }
    }
}
