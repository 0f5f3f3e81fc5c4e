import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// The execution sets of one instance, on the table Home and History show them with: its title
// and counts without a filter, one column taking what the others leave (never narrower than an
// engine's set id), and under an open set its legs in a box. A press on a set row runs the
// instance view model's ToggleInstanceExecutionSetCommand with that row.
SetTable {
    id: root

    setsKey: "InstanceExecutionSets"
    toggleKey: "ToggleInstanceExecutionSetCommand"
    setsCountKey: "InstanceExecutionSetsCountText"
    ordersCountKey: "InstanceExecutionOrdersCountText"
    showFilters: false
    columns: ["chevron", "id", "time", "symbols", "accounts", "orders", "latency", "pnl", "status"]
    columnWidths: [24, -1, 88, 90, 116, 56, 72, 88, 96]
    gap: 8
    figurePad: 0
    // The widest set id the engine writes (instance id, "-set-", the set's number).
    starMinimumWidth: Math.ceil(idMetrics.advanceWidth) + 2
    minimumBodyWidth: contentWidth
    legColumns: ["roleSquare", "accountLines", "sideLot", "symbolPrice", "slipInline", "fillText", "legPnl",
                 "statusBadge"]
    legColumnWidths: [54, -1, 120, 140, 116, 70, 84, 120]
    legMinimumWidths: [54, 140, 100, 120, 90, 56, 64, 80]
    legGap: 10
    emptyText: settings.PsrEmptyTitle
    emptyHint: settings.PsrEmptyHint
    // Nothing is said before the first read: neither that there are no sets nor their captions.
    showsEmpty: vm ? vm.HasNoInstanceExecutionSets === true : false
    showsBody: vm ? vm.HasInstanceExecutionSets === true : false
    detail: Component { InstanceSetLegs {} }

    implicitWidth: 960
    styleClasses: []

    TextMetrics {
        id: idMetrics
        font.family: ControlFonts.monoFamily
        font.pixelSize: root.fontSize
        font.weight: Font.DemiBold
        text: "SI-000000-0000-set-0000"
    }

    // An open set's legs: their count over a box of leg rows on the table's leg columns.
    component InstanceSetLegs: Rectangle {
        id: legsPanel
        property var row: null
        property Item table: null
        objectName: "LegsPanel"
        height: 12 + legsCaption.implicitHeight + 8 + legsBox.height + 12 + 1
        color: Theme.NorvBgDeepBrush

        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.NorvBorderBrush
        }
        Text {
            id: legsCaption
            objectName: "LegsCaption"
            x: 14
            y: 12
            text: legsPanel.row ? legsPanel.row.LegsHeaderText : ""
            textFormat: Text.PlainText
            font.family: ControlFonts.uiFamily
            font.pixelSize: 10
            font.weight: Font.Bold
            font.letterSpacing: 1
            color: Theme.NorvMutedBrush
        }
        // The rows share the box's panel colour, so the rounded box needs no mask.
        Rectangle {
            id: legsBox
            objectName: "LegsBox"
            x: 14
            y: legsCaption.y + legsCaption.implicitHeight + 8
            width: parent.width - 2 * 14
            height: legs.implicitHeight + 2
            radius: 6
            color: Theme.NorvPanelBgBrush
            border.width: 1
            border.color: Theme.NorvBorderBrush
            Column {
                id: legs
                // Every leg's status column as wide as the widest status needs.
                readonly property real statusWidth: {
                    let widest = 0
                    for (let i = 0; i < children.length; ++i)
                        widest = Math.max(widest, children[i].statusNeed ?? 0)
                    return widest
                }
                x: 1
                y: 1
                width: parent.width - 2
                Repeater {
                    model: legsPanel.row && legsPanel.row.Legs ? legsPanel.row.Legs : []
                    delegate: SetLegRowView {
                        required property var modelData
                        width: legs.width
                        color: Theme.NorvPanelBgBrush
                        table: legsPanel.table
                        leg: modelData
                        statusWidth: legs.statusWidth
                    }
                }
            }
        }
    }
}
