import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// The pre-trade checks of an instance that waits for its entry: one row per check of the
// view model's `PreChecks` (`viewModel`, the instance screen's), with a round mark (a check
// when passed, "…" while waiting, "!" when failed), the check's name and its status text.
// The row frame and the mark take the state's colours. Rows follow the list in place: a
// state change re-colours its row, and an added, moved or removed check leaves the other
// rows as they are.
Item {
    id: root

    property var viewModel: null
    readonly property var checks: viewModel && viewModel.PreChecks !== undefined ? viewModel.PreChecks : null

    implicitWidth: column.implicitWidth + 28
    implicitHeight: column.implicitHeight + 20

    function stateClasses(check) {
        if (!check)
            return []
        if (check.IsOk === true)
            return ["ok"]
        if (check.IsWait === true)
            return ["wait"]
        if (check.IsFail === true)
            return ["fail"]
        return []
    }

    ColumnLayout {
        id: column
        objectName: "CheckList"
        x: 14
        y: 10
        width: Math.max(0, root.width - 28)
        spacing: 6

        Repeater {
            objectName: "CheckRepeater"
            model: root.checks

            delegate: Rectangle {
                id: checkRow
                objectName: "CheckRow"
                required property var row
                readonly property bool isOk: row ? row.IsOk === true : false
                readonly property bool isWait: row ? row.IsWait === true : false
                readonly property bool isFail: row ? row.IsFail === true : false
                readonly property var styleClasses: root.stateClasses(row)

                Layout.fillWidth: true
                implicitWidth: grid.implicitWidth + 20
                implicitHeight: grid.implicitHeight + 16
                radius: 6
                border.width: 1
                // The state's colours over the frame's own.
                border.color: isOk ? "#4D18A866"
                            : isWait ? "#4DD28E2D"
                            : isFail ? "#4DD8534A"
                            : Theme.NorvBorderBrush
                color: isFail ? Theme.NorvDangerSoftBrush : Theme.NorvControlBgBrush

                RowLayout {
                    id: grid
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    anchors.rightMargin: 10
                    anchors.topMargin: 8
                    anchors.bottomMargin: 8
                    spacing: 10

                    Rectangle {
                        objectName: "CheckMark"
                        readonly property var styleClasses: checkRow.styleClasses
                        Layout.alignment: Qt.AlignVCenter
                        implicitWidth: 18
                        implicitHeight: 18
                        radius: 9
                        border.width: 0
                        color: checkRow.isOk ? Theme.NorvAccentBrush
                             : checkRow.isWait ? Theme.NorvAmberBrush
                             : checkRow.isFail ? Theme.NorvDangerBrush
                             : Theme.NorvMutedBrush

                        Glyph {
                            objectName: "CheckGlyph"
                            anchors.centerIn: parent
                            visible: checkRow.isOk
                            name: "Check"
                            size: 11
                            color: Theme.NorvPrimaryFgBrush
                        }
                        Text {
                            objectName: "WaitGlyph"
                            anchors.centerIn: parent
                            visible: checkRow.isWait
                            text: "…"
                            font.family: ControlFonts.monoFamily
                            font.pixelSize: 11
                            font.weight: Font.Bold
                            color: Theme.NorvPrimaryFgBrush
                        }
                        Text {
                            objectName: "FailGlyph"
                            anchors.centerIn: parent
                            visible: checkRow.isFail
                            text: "!"
                            font.family: ControlFonts.monoFamily
                            font.pixelSize: 11
                            font.weight: Font.Bold
                            color: Theme.NorvPrimaryFgBrush
                        }
                    }
                    Text {
                        objectName: "CheckLabel"
                        Layout.alignment: Qt.AlignVCenter
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        text: checkRow.row && checkRow.row.Label ? String(checkRow.row.Label) : ""
                        textFormat: Text.PlainText
                        font.family: ControlFonts.uiFamily
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: Theme.NorvTextBrush
                        elide: Text.ElideRight
                    }
                    Text {
                        objectName: "CheckStatus"
                        Layout.alignment: Qt.AlignVCenter
                        text: checkRow.row && checkRow.row.StatusText ? String(checkRow.row.StatusText) : ""
                        textFormat: Text.PlainText
                        font.family: ControlFonts.monoFamily
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        color: Theme.NorvMutedBrush
                    }
                }
            }
        }
    }
}
