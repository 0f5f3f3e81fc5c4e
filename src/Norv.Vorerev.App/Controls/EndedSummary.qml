import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// The run summary of an ended instance: a title with the chip naming how it ended, the start,
// end, runtime, sets filled and total P/L, and the instance's accounts, each with its leg tag
// and account chip. Every text is the view model's (`viewModel`, the instance screen's); a
// view model of another kind leaves it empty. The P/L colour follows the sign of the total by
// binding, so a summary built while the instance still ran shows the final figure's colour
// once it ends, and a theme switch recolours it.
Item {
    id: root

    property var viewModel: null

    readonly property var vm: viewModel && viewModel.EndedChipText !== undefined
                              && viewModel.PnlIsPositive !== undefined ? viewModel : null
    readonly property var labelSettings: labels.settings
    readonly property var accountList: vm && vm.Accounts ? vm.Accounts : []

    implicitWidth: 560
    implicitHeight: layout.implicitHeight

    LabelSource {
        id: labels
        viewModel: root.vm
    }

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    component Caption: Text {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.family: ControlFonts.uiFamily
        font.pixelSize: 9
        font.weight: Font.Bold
        font.letterSpacing: 0.7
        color: Theme.NorvMutedBrush
    }
    component Value: Text {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.family: ControlFonts.uiFamily
        font.pixelSize: 14
        font.weight: Font.DemiBold
        color: Theme.NorvTextBrush
    }
    component Figure: ColumnLayout {
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Layout.alignment: Qt.AlignTop
        spacing: 4
    }
    // A band with a bottom line and its own insets.
    component Band: Item {
        default property alias content: inner.data
        property real insetX: 18
        property real insetY: 14
        property bool ruled: true
        Layout.fillWidth: true
        implicitHeight: inner.implicitHeight + 2 * insetY
        Item {
            id: inner
            x: parent.insetX
            y: parent.insetY
            width: Math.max(0, parent.width - 2 * parent.insetX)
            implicitHeight: childrenRect.height
        }
        Rectangle {
            visible: parent.ruled
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.NorvBorderBrush
        }
    }

    ColumnLayout {
        id: layout
        width: parent.width
        spacing: 0

        Band {
            objectName: "TitleBand"
            insetX: 14
            insetY: 12
            RowLayout {
                width: parent.width
                spacing: 8
                Text {
                    objectName: "Title"
                    Layout.alignment: Qt.AlignVCenter
                    text: root.labelSettings.InRunSummary
                    textFormat: Text.PlainText
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 13
                    font.weight: Font.Bold
                    color: Theme.NorvTextBrush
                }
                Item { Layout.fillWidth: true }
                BadgePill {
                    objectName: "EndChip"
                    Layout.alignment: Qt.AlignVCenter
                    kind: 2
                    text: root.vm ? root.textOf(root.vm.EndedChipText) : ""
                }
            }
        }

        Band {
            objectName: "FiguresBand"
            GridLayout {
                width: parent.width
                columns: 3
                rowSpacing: 12
                columnSpacing: 12

                Figure {
                    objectName: "StartedCell"
                    Caption { objectName: "Caption"; text: root.labelSettings.InStarted }
                    Value { objectName: "Value"; text: root.vm ? root.textOf(root.vm.CreatedAt) : "" }
                }
                Figure {
                    objectName: "EndedCell"
                    Caption { objectName: "Caption"; text: root.labelSettings.InEnded }
                    Value { objectName: "Value"; text: root.vm ? root.textOf(root.vm.EndedAt) : "" }
                }
                Figure {
                    objectName: "RuntimeCell"
                    Caption { objectName: "Caption"; text: root.labelSettings.InRuntime }
                    Value { objectName: "Value"; text: root.vm ? root.textOf(root.vm.Runtime) : "" }
                }
                Figure {
                    objectName: "FilledCell"
                    Caption { objectName: "Caption"; text: root.labelSettings.InSetsFilled }
                    Value {
                        objectName: "Value"
                        font.family: ControlFonts.monoFamily
                        text: root.vm ? root.textOf(root.vm.FilledText) : ""
                    }
                }
                Figure { objectName: "EmptyCell" }
                Figure {
                    objectName: "PnlCell"
                    Caption { objectName: "Caption"; text: root.labelSettings.InRealizedPnl }
                    Value {
                        objectName: "PnlValue"
                        font.family: ControlFonts.monoFamily
                        // The realized figure, as the running summary and every other screen show it.
                        text: root.vm ? root.textOf(root.vm.RealizedPnlText) : ""
                        color: !root.vm ? Theme.NorvTextBrush
                             : root.vm.RealizedPnlIsPositive === true ? Theme.NorvAccentBrush
                             : root.vm.RealizedPnlIsNegative === true ? Theme.NorvDangerBrush : Theme.NorvMutedBrush
                    }
                }
            }
        }

        Band {
            objectName: "LegsBand"
            ruled: false
            Row {
                spacing: 14
                Text {
                    objectName: "LegsCaption"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.labelSettings.InLegs
                    textFormat: Text.PlainText
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 11
                    color: Theme.NorvMutedBrush
                }
                Row {
                    objectName: "AccountList"
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 14
                    Repeater {
                        model: root.accountList
                        delegate: Row {
                            id: entry
                            required property var modelData
                            readonly property string legClass: entry.modelData.IsLegA === true ? "legA"
                                                             : entry.modelData.IsLegB === true ? "legB"
                                                             : entry.modelData.IsLegC === true ? "legC" : ""
                            objectName: "AccountEntry"
                            spacing: 8
                            Rectangle {
                                objectName: "LegTag"
                                readonly property var styleClasses: entry.legClass === ""
                                                                    ? ["legRoleTag"] : ["legRoleTag", entry.legClass]
                                anchors.verticalCenter: parent.verticalCenter
                                width: letter.implicitWidth + 2 * 7
                                height: 20
                                radius: 4
                                color: entry.legClass === "legA" ? Theme.NorvAccentBrush
                                     : entry.legClass === "legB" ? Theme.NorvBlueBrush
                                     : entry.legClass === "legC" ? Theme.NorvAmberBrush : "transparent"
                                Text {
                                    id: letter
                                    objectName: "LegLetter"
                                    anchors.centerIn: parent
                                    text: root.textOf(entry.modelData.LegLabel)
                                    textFormat: Text.PlainText
                                    font.family: ControlFonts.monoFamily
                                    font.pixelSize: 10
                                    font.weight: Font.Black
                                    color: "#ffffffff"
                                }
                            }
                            AccountChip {
                                objectName: "AccountChip"
                                anchors.verticalCenter: parent.verticalCenter
                                initial: root.textOf(entry.modelData.Initial)
                                broker: root.textOf(entry.modelData.AccountPrimaryDisplay)
                                accountNumber: root.textOf(entry.modelData.AccountSecondaryDisplay)
                                tint: entry.modelData.ColorBrush ? entry.modelData.ColorBrush : "#00000000"
                            }
                        }
                    }
                }
            }
        }
    }
}
