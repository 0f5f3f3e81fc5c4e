import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// The foot of an instance's detail screen: what the instance does next and the one action
// that fits. Waiting for an entry it is headed EXECUTION and tells how the entry happens
// (automatic: accent pill and banner; manual confirm: neutral pill, hint and a status line on
// a disabled button). Hedging it is headed EXIT with the exit rule and the force-close button,
// which only arms on a first press (the view model's confirmation). A waiting instance that
// still holds a set's open legs (paused with its set open) holds a hedge: EXIT, and no word of
// an entry to come; its force-close stays disabled until the engine hedges again. In any other
// state only the framed panel remains. Everything is the view model's (`viewModel`).
Rectangle {
    id: root

    property var viewModel: null

    readonly property var vm: viewModel && viewModel.ForceCloseCommand !== undefined ? viewModel : null
    readonly property var labelSettings: labels.settings

    readonly property bool holdsOpenLegs: vm ? vm.HoldsOpenLegs === true : false
    readonly property bool isWaiting: (vm ? vm.IsWaiting === true : false) && !holdsOpenLegs
    readonly property bool isHedging: vm ? vm.IsHedging === true || (vm.IsWaiting === true && holdsOpenLegs) : false
    readonly property bool autoExecute: vm ? vm.AutoExecute === true : false
    readonly property bool manualExecute: vm ? vm.ManualExecute === true : false
    readonly property bool automaticClose: vm ? vm.IsAutomaticClose === true : false
    readonly property bool manualClose: vm ? vm.IsManualClose === true : false

    implicitWidth: 420
    implicitHeight: stack.implicitHeight + 2 * 14 + 1
    color: Theme.NorvPanelBgBrush

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    LabelSource {
        id: labels
        viewModel: root.vm
    }

    // The top line only.
    Rectangle {
        objectName: "TopLine"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 1
        color: Theme.NorvBorderBrush
    }

    component ModePill: Rectangle {
        id: pill
        property string text: ""
        property bool accent: false

        implicitWidth: pillText.implicitWidth + 2 * (8 + border.width)
        implicitHeight: pillText.implicitHeight + 2 * (2 + border.width)
        radius: height / 2
        border.width: 1
        border.color: accent ? "#4D18A866" : Theme.NorvBorderBrush
        color: accent ? Theme.NorvAccentSoftBrush : Theme.NorvControlBgBrush

        Text {
            id: pillText
            objectName: "PillText"
            anchors.centerIn: parent
            text: pill.text
            textFormat: Text.PlainText
            font.family: ControlFonts.uiFamily
            font.pixelSize: 10
            font.weight: Font.DemiBold
            font.letterSpacing: 0.4
            color: pill.accent ? Theme.NorvAccentBrush : Theme.NorvInk2Brush
        }
    }

    component HeadingText: Text {
        textFormat: Text.PlainText
        font.family: ControlFonts.uiFamily
        font.pixelSize: 11
        font.weight: Font.Bold
        font.letterSpacing: 0.7
        color: Theme.NorvMutedBrush
    }

    ColumnLayout {
        id: stack
        anchors.fill: parent
        anchors.margins: 14
        anchors.topMargin: 15
        spacing: 10

        RowLayout {
            objectName: "HeadingRow"
            Layout.fillWidth: true
            spacing: 0
            visible: root.isWaiting || root.isHedging

            HeadingText {
                objectName: "ExecutionHeading"
                visible: root.isWaiting
                text: root.labelSettings.InExecution
            }
            HeadingText {
                objectName: "ExitHeading"
                visible: root.isHedging
                text: root.labelSettings.InExit
            }
            Item { Layout.fillWidth: true }
            ModePill {
                objectName: "AccentModePill"
                visible: root.autoExecute && root.isWaiting
                accent: true
                text: root.vm ? root.textOf(root.vm.ModePill) : ""
            }
            ModePill {
                objectName: "AccentExitPill"
                visible: root.isHedging && root.automaticClose
                accent: true
                text: root.vm ? root.textOf(root.vm.ExitTargetPill) : ""
            }
            ModePill {
                objectName: "NeutralExitPill"
                visible: root.isHedging && root.manualClose
                text: root.vm ? root.textOf(root.vm.ExitTargetPill) : ""
            }
            ModePill {
                objectName: "NeutralModePill"
                visible: root.manualExecute && root.isWaiting
                text: root.vm ? root.textOf(root.vm.ModePill) : ""
            }
        }

        Rectangle {
            objectName: "AutoBanner"
            Layout.fillWidth: true
            visible: root.isWaiting && root.autoExecute
            implicitHeight: bannerRow.implicitHeight + 2 * (10 + border.width)
            radius: 8
            border.width: 1
            border.color: "#4D18A866"
            color: Theme.NorvAccentSoftBrush

            RowLayout {
                id: bannerRow
                anchors.fill: parent
                anchors.leftMargin: 13
                anchors.rightMargin: 13
                anchors.topMargin: 11
                anchors.bottomMargin: 11
                spacing: 8

                Glyph {
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: 3
                    name: "LightningBolt"
                    size: 14
                    color: Theme.NorvAccentBrush
                }
                Text {
                    objectName: "AutoBannerText"
                    Layout.fillWidth: true
                    text: root.vm ? root.textOf(root.vm.AutoBannerText) : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 12
                    lineHeightMode: Text.FixedHeight
                    lineHeight: 20
                    color: Theme.NorvAccentBrush
                }
            }
        }

        ColumnLayout {
            objectName: "ManualGroup"
            Layout.fillWidth: true
            visible: root.isWaiting && root.manualExecute
            spacing: 10

            Text {
                objectName: "ManualHint"
                Layout.fillWidth: true
                text: root.labelSettings.InManualConfirmHint
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: ControlFonts.uiFamily
                font.pixelSize: 12
                lineHeightMode: Text.FixedHeight
                lineHeight: 18
                color: Theme.NorvMutedBrush
            }
            // A status line in the shape of a button: it never runs anything.
            NorvButton {
                id: manualStatus
                objectName: "ManualStatusButton"
                Layout.fillWidth: true
                styleClasses: ["btnPrimaryBig"]
                enabled: false
                contentItem: Item {
                    implicitWidth: manualRow.implicitWidth
                    implicitHeight: manualRow.implicitHeight
                    Row {
                        id: manualRow
                        anchors.centerIn: parent
                        spacing: 8
                        Glyph {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "LightningBolt"
                            size: 14
                            color: manualStatus.foreground
                        }
                        Text {
                            objectName: "Caption"
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.vm ? root.textOf(root.vm.ManualWaitingText) : ""
                            textFormat: Text.PlainText
                            color: manualStatus.foreground
                            font.family: manualStatus.fontFamily
                            font.pixelSize: manualStatus.fontSize
                            font.weight: manualStatus.fontWeight
                        }
                    }
                }
            }
        }

        ColumnLayout {
            objectName: "ForceCloseGroup"
            Layout.fillWidth: true
            // Whenever a set holds an open leg, whatever the run's state says.
            visible: root.isHedging || root.holdsOpenLegs
            spacing: 8

            NorvButton {
                id: forceClose
                objectName: "ForceCloseButton"
                Layout.fillWidth: true
                styleClasses: ["btnDangerBig"]
                command: root.vm ? root.vm.ForceCloseCommand : null
                contentItem: Item {
                    implicitWidth: closeRow.implicitWidth
                    implicitHeight: closeRow.implicitHeight
                    Row {
                        id: closeRow
                        anchors.centerIn: parent
                        spacing: 8
                        Glyph {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "Stop"
                            size: 14
                            color: forceClose.foreground
                        }
                        Text {
                            objectName: "Caption"
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.vm ? root.textOf(root.vm.ForceCloseButtonText) : ""
                            textFormat: Text.PlainText
                            color: forceClose.foreground
                            font.family: forceClose.fontFamily
                            font.pixelSize: forceClose.fontSize
                            font.weight: forceClose.fontWeight
                        }
                    }
                }
            }
            Text {
                objectName: "ForceCloseHint"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: root.vm ? root.textOf(root.vm.ForceCloseButtonHint) : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: ControlFonts.uiFamily
                font.pixelSize: 11
                color: Theme.NorvMutedBrush
            }
        }
    }
}
