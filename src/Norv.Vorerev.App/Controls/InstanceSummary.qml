import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// The strip of key figures under a running instance's header: symbol, entry band, the exit
// rule, the lot of legs A and B, execution mode, sets filled and the realised P/L with the
// floating P/L under it. Every text is the view model's (`viewModel`, the instance screen's);
// a view model of another kind leaves the strip empty. The realised figure is coloured by its
// own sign, by binding, so it follows every P/L change and theme switch; a figure not read is
// neutral.
Item {
    id: root

    property var viewModel: null

    readonly property var vm: viewModel && viewModel.RealizedPnlText !== undefined
                              && viewModel.PnlIsPositive !== undefined ? viewModel : null
    readonly property var labelSettings: labels.settings

    // Seven cells of one width; the first six keep 12 free on their right.
    readonly property real cellWidth: Math.max(0, (width - 2 * 18) / 7)

    implicitWidth: 7 * 120 + 2 * 18
    implicitHeight: cells.implicitHeight + 2 * 14

    LabelSource {
        id: labels
        viewModel: root.vm
    }

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    component Caption: Text {
        width: parent ? parent.width : 0
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.family: ControlFonts.uiFamily
        font.pixelSize: 9
        font.weight: Font.Bold
        font.letterSpacing: 0.7
        color: Theme.NorvMutedBrush
    }
    component Value: Text {
        width: parent ? parent.width : 0
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.family: ControlFonts.uiFamily
        font.pixelSize: 14
        font.weight: Font.DemiBold
        color: Theme.NorvTextBrush
    }
    component Cell: Item {
        default property alias content: stack.data
        property real rightMargin: 12
        width: root.cellWidth
        implicitHeight: stack.implicitHeight
        // A narrow strip cuts a cell rather than letting it run into the next.
        clip: true
        Column {
            id: stack
            width: Math.max(0, parent.width - parent.rightMargin)
            spacing: 4
        }
    }
    component LegPair: Row {
        id: pair
        property string letter: ""
        property color fill: "transparent"
        property string lot: ""
        spacing: 5
        Rectangle {
            objectName: "LegBadge"
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            height: 14
            radius: 3
            color: pair.fill
            Text {
                objectName: "LegLetter"
                anchors.centerIn: parent
                text: pair.letter
                textFormat: Text.PlainText
                font.family: ControlFonts.monoFamily
                font.pixelSize: 9
                font.weight: Font.Black
                color: "#ffffffff"
            }
        }
        Text {
            objectName: "LotText"
            anchors.verticalCenter: parent.verticalCenter
            text: pair.lot
            textFormat: Text.PlainText
            font.family: ControlFonts.uiFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: Theme.NorvTextBrush
        }
    }

    Row {
        id: cells
        objectName: "Cells"
        x: 18
        y: 14

        Cell {
            objectName: "SymbolCell"
            Caption { objectName: "Caption"; text: root.labelSettings.InSymbol }
            Value { objectName: "Value"; text: root.vm ? root.textOf(root.vm.Symbol) : "" }
        }
        Cell {
            objectName: "EntryBandCell"
            Caption { objectName: "Caption"; text: root.labelSettings.InEntryThreshold }
            Value { objectName: "Value"; text: root.vm ? root.textOf(root.vm.ThresholdText) : "" }
        }
        Cell {
            objectName: "ExitCell"
            Caption { objectName: "Caption"; text: root.labelSettings.InExit }
            // The rule names its hold and its profit: it wraps rather than hiding its end.
            Value {
                objectName: "Value"
                text: root.vm ? root.textOf(root.vm.ExitText) : ""
                wrapMode: Text.Wrap
                elide: Text.ElideNone
            }
        }
        Cell {
            objectName: "LotCell"
            Caption { objectName: "Caption"; text: root.labelSettings.InLotPerLeg }
            Row {
                spacing: 10
                LegPair {
                    objectName: "LegA"
                    letter: root.labelSettings.InLegALabel
                    fill: Theme.NorvAccentBrush
                    lot: root.vm ? root.textOf(root.vm.LotAText) : ""
                }
                LegPair {
                    objectName: "LegB"
                    letter: root.labelSettings.InLegBLabel
                    fill: Theme.NorvBlueBrush
                    lot: root.vm ? root.textOf(root.vm.LotBText) : ""
                }
            }
        }
        Cell {
            objectName: "ModeCell"
            Caption { objectName: "Caption"; text: root.labelSettings.InMode }
            Value { objectName: "Value"; text: root.vm ? root.textOf(root.vm.ModeText) : "" }
        }
        Cell {
            objectName: "FilledCell"
            Caption { objectName: "Caption"; text: root.labelSettings.InSetsFilled }
            Value { objectName: "Value"; text: root.vm ? root.textOf(root.vm.FilledText) : "" }
        }
        Cell {
            objectName: "PnlCell"
            rightMargin: 0
            Caption { objectName: "Caption"; text: root.labelSettings.InRealizedPnl }
            Value {
                objectName: "PnlValue"
                text: root.vm ? root.textOf(root.vm.RealizedPnlText) : ""
                font.family: ControlFonts.monoFamily
                // The realised figure's own sign, not the total's: the floating part has its line.
                color: !root.vm ? Theme.NorvTextBrush
                     : root.vm.RealizedPnlIsPositive === true ? Theme.NorvAccentBrush
                     : root.vm.RealizedPnlIsNegative === true ? Theme.NorvDangerBrush : Theme.NorvMutedBrush
            }
            Text {
                objectName: "FloatingLine"
                width: parent ? parent.width : 0
                visible: root.vm ? root.vm.HasFloatingPnl === true : false
                text: root.vm ? root.textOf(root.vm.FloatingPnlSubLine) : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: ControlFonts.monoFamily
                font.pixelSize: 10
                color: Theme.NorvMutedBrush
            }
        }
    }
}
