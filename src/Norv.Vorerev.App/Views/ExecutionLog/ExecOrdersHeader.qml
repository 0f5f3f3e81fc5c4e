import QtQuick
import Norv.Vorerev.Foundation

// The orders table's header on the order rows' thirteen columns.
Rectangle {
    id: root

    property Item page: null
    property var widths: []
    readonly property var s: page ? page.settings : null

    width: ListView.view ? ListView.view.width : implicitWidth
    implicitHeight: cells.height + 18 + 1
    color: Theme.NorvAppBgBrush

    ExecRule { anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom }

    Row {
        id: cells
        objectName: "HeaderCells"
        x: 14
        y: 9
        spacing: root.page ? root.page.orderGap : 10
        height: 14

        Item { width: root.widths[0]; height: 1 }
        ExecHeaderCell { width: root.widths[1]; text: root.s ? root.s.ExecLogColTicket : "" }
        ExecHeaderCell { width: root.widths[2]; text: root.s ? root.s.ExecLogColTime : "" }
        ExecHeaderCell { width: root.widths[3]; text: root.s ? root.s.ExecLogColAccount : "" }
        ExecHeaderCell { width: root.widths[4]; text: root.s ? root.s.ExecLogColSymbol : "" }
        ExecHeaderCell { width: root.widths[5]; text: root.s ? root.s.ExecLogColSide : "" }
        ExecHeaderCell { width: root.widths[6]; alignRight: true; text: root.s ? root.s.ExecLogColLot : "" }
        ExecHeaderCell { width: root.widths[7]; alignRight: true; text: root.s ? root.s.ExecLogColPrice : "" }
        ExecHeaderCell { width: root.widths[8]; alignRight: true; text: root.s ? root.s.ExecLogColSlip : "" }
        ExecHeaderCell { width: root.widths[9]; alignRight: true; text: root.s ? root.s.ExecLogColFill : "" }
        ExecHeaderCell { width: root.widths[10]; alignRight: true; text: root.s ? root.s.ExecLogColPnl : "" }
        ExecHeaderCell { width: root.widths[11]; text: root.s ? root.s.ExecLogColStatus : "" }
        ExecHeaderCell { width: root.widths[12]; text: root.s ? root.s.ExecLogColSet : "" }
    }
}
