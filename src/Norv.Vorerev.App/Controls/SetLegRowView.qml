import QtQuick
import QtQuick.Controls.Basic as B
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// One leg of a set in a SetTable, its cells on the table's leg columns: every leg row of the
// table has the same columns, whatever one leg's texts, so a long status or account name
// breaks or ends in an ellipsis inside its own column and never moves the columns after it.
Rectangle {
    id: legRow

    property Item table: null
    // A row may outlive its leg for a moment while the list is replaced (another set or
    // instance chosen): every binding checks the leg itself (not a flag that may be
    // re-evaluated after it), so none reads a gone leg.
    property var leg: null

    readonly property bool compact: table ? table.compact : true
    readonly property real padX: compact ? (table ? table.inset : 14) : 10
    readonly property real padY: compact ? 6 : 8
    // The widest status of the set's legs, for a status column as wide as they need.
    property real statusWidth: 0
    readonly property var widths: table ? table.legWidthsIn(width, 2 * padX, statusWidth) : []
    // What this leg's status needs, whatever its column's width.
    readonly property real statusNeed: {
        for (let i = 0; i < cellRow.children.length; ++i) {
            const cell = cellRow.children[i]
            if (cell.column === "statusBadge")
                return cell.item ? cell.item.implicitWidth : 0
        }
        return 0
    }

    // The cell of each leg column name.
    readonly property var cells: ({
        none: noneCell, ticket: ticketCell, account: accountCell, side: sideCell, symbol: symbolCell,
        fill: fillCell, slippage: slippageCell, fillMs: fillMsCell, legPnl: pnlCell, legStatus: statusTextCell,
        square: squareCell, roleSquare: roleSquareCell, accountLines: accountLinesCell, sideLot: sideLotCell, symbolPrice: symbolPriceCell,
        slipInline: slipInlineCell, fillText: fillTextCell, statusBadge: statusBadgeCell
    })

    objectName: "LegRow"
    color: compact ? Theme.NorvBgDeepBrush : Theme.NorvPanelBgBrush
    implicitHeight: Math.max(compact ? 41 : 0, cellRow.height + 2 * padY + 1)
    height: implicitHeight

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.NorvBorderBrush
    }

    Row {
        id: cellRow
        objectName: "LegCells"
        x: legRow.padX
        y: legRow.padY
        spacing: legRow.table ? (legRow.table.legColumnWidths ? legRow.table.legGap : legRow.table.gap) : 0

        Repeater {
            model: legRow.table ? legRow.table.legColumns : []
            delegate: Loader {
                required property string modelData
                required property int index
                readonly property string column: modelData
                width: legRow.widths[index] ?? 0
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                sourceComponent: legRow.cells[modelData] ?? null
            }
        }
    }

    function tone(positive, negative) { return positive ? 1 : negative ? 2 : 0 }
    function reRead(value) { return table ? table.reRead(table.languageCode, value) : value }

    component CellText: Text {
        property var styleClasses: []
        property bool mono: false
        property bool alignRight: false
        rightPadding: alignRight && legRow.table ? legRow.table.figurePad : 0
        horizontalAlignment: alignRight ? Text.AlignRight : Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
        font.family: mono ? ControlFonts.monoFamily : ControlFonts.uiFamily
        font.pixelSize: 11
        color: Theme.NorvTextBrush
        elide: Text.ElideRight
    }
    component ToneText: CellText {
        property int tone: 0
        property color plain: Theme.NorvMutedBrush
        styleClasses: tone === 1 ? ["pos"] : tone === 2 ? ["neg"] : []
        color: tone === 1 ? Theme.NorvAccentBrush : tone === 2 ? Theme.NorvDangerBrush : plain
    }

    // Holds its column: a row lays out no cell of no height.
    Component { id: noneCell; Item { implicitHeight: 1 } }
    // Under the ticket, the leg's own Close where the table offers one and the leg can be
    // closed: beside what it closes, where the row starts, whatever the table's sideways scroll.
    Component {
        id: ticketCell
        Column {
            spacing: 4
            CellText {
                objectName: "TicketCell"
                width: parent.width
                mono: true
                color: Theme.NorvMutedBrush
                text: legRow.leg ? legRow.leg.TicketText : ""
            }
            LegCloseButton {
                leg: legRow.leg
                closeCommand: legRow.table ? legRow.table.legCloseCommand : null
                labelSettings: legRow.table ? legRow.table.settings : null
            }
        }
    }
    // The leg's letter, the account's initial, and its name over its login and broker; the
    // name and the login break over lines, none is cut.
    Component {
        id: accountCell
        Row {
            objectName: "LegAccountCell"
            spacing: 6
            LegRoleTag { anchors.verticalCenter: parent.verticalCenter; leg: legRow.leg }
            LegAccountGlyph {
                leg: legRow.leg
                width: 14
                height: 14
                radius: 3
                fontSize: 8
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, parent.width - 16 - 14 - 12)
                spacing: 1
                Text {
                    objectName: "LegAccountTitle"
                    width: parent.width
                    text: legRow.leg ? legRow.leg.AccountPrimaryDisplay : ""
                    textFormat: Text.PlainText
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: Theme.NorvTextBrush
                    wrapMode: Text.Wrap
                }
                Text {
                    objectName: "LegAccountSubtitle"
                    width: parent.width
                    text: legRow.leg ? legRow.leg.AccountSubtitle : ""
                    textFormat: Text.PlainText
                    font.family: ControlFonts.monoFamily
                    font.pixelSize: 10
                    color: Theme.NorvMutedBrush
                    wrapMode: Text.Wrap
                }
            }
        }
    }
    Component {
        id: sideCell
        Item {
            implicitHeight: 20
            PosBadge {
                objectName: "SideBadge"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(44, implicitWidth)
                height: 20
                text: legRow.reRead(legRow.leg ? legRow.leg.SideText : "")
                side: legRow.leg ? legRow.leg.PosSide : 0
            }
        }
    }
    Component {
        id: symbolCell
        CellText {
            objectName: "LegSymbolCell"
            font.weight: Font.DemiBold
            text: legRow.leg ? legRow.leg.Symbol : ""
        }
    }
    Component {
        id: fillCell
        Item {
            objectName: "FillCell"
            implicitHeight: fillRow.implicitHeight
            clip: true
            Row {
                id: fillRow
                spacing: 7
                Text {
                    objectName: "LotText"
                    text: legRow.leg ? legRow.leg.LotUnitText : ""
                    textFormat: Text.PlainText
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 11
                    color: Theme.NorvTextBrush
                }
                Text {
                    text: "@"
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 11
                    color: Theme.NorvMutedBrush
                }
                Text {
                    objectName: "PriceText"
                    text: legRow.leg ? legRow.leg.PriceText : ""
                    textFormat: Text.PlainText
                    font.family: ControlFonts.monoFamily
                    font.pixelSize: 11
                    color: Theme.NorvTextBrush
                }
            }
        }
    }
    // Breaks over lines rather than cut: the column is narrow for a large move.
    Component {
        id: slippageCell
        ToneText {
            objectName: "SlippageCell"
            mono: true
            alignRight: true
            wrapMode: Text.Wrap
            elide: Text.ElideNone
            font.pixelSize: 10
            tone: legRow.leg ? legRow.tone(legRow.leg.SlippageIsImprovement === true, legRow.leg.SlippageIsAdverse === true) : 0
            text: legRow.reRead(legRow.leg ? legRow.leg.SlippageText : "")
        }
    }
    Component {
        id: fillMsCell
        CellText {
            objectName: "FillMsCell"
            mono: true
            alignRight: true
            font.pixelSize: 10
            color: Theme.NorvMutedBrush
            text: legRow.leg ? legRow.leg.FillMsText : ""
        }
    }
    Component {
        id: pnlCell
        ToneText {
            objectName: "PnlText"
            mono: true
            alignRight: true
            font.weight: legRow.compact ? Font.Normal : Font.DemiBold
            plain: Theme.NorvMutedBrush
            tone: !legRow.leg ? 0 : legRow.leg.PnlTone !== undefined ? legRow.leg.PnlTone
                  : legRow.leg.PnlIsUp === true ? 1 : 2
            text: legRow.leg ? legRow.leg.PnlText : ""
        }
    }
    // The leg's own status; a leg without one claims none. It breaks over lines in its column.
    Component {
        id: statusTextCell
        CellText {
            objectName: "LegStatusCell"
            readonly property var own: legRow.reRead(legRow.leg ? legRow.leg.StatusText : "")
            font.pixelSize: 10
            color: Theme.NorvMutedBrush
            wrapMode: Text.Wrap
            maximumLineCount: 3
            text: typeof own === "string" && own !== "" ? own : "\u2014"
        }
    }
    Component {
        id: squareCell
        Item {
            implicitHeight: 22
            LegAccountGlyph {
                objectName: "AccountSquare"
                leg: legRow.leg
                width: 22
                height: 22
                radius: 5
                fontSize: 10
                fontWeight: 800
            }
        }
    }
    // The leg's letter beside its account's square.
    Component {
        id: roleSquareCell
        Row {
            objectName: "RoleSquare"
            spacing: 6
            LegRoleTag {
                anchors.verticalCenter: parent.verticalCenter
                leg: legRow.leg
                size: 20
            }
            LegAccountGlyph {
                leg: legRow.leg
                width: 22
                height: 22
                radius: 5
                fontSize: 10
                fontWeight: 800
            }
        }
    }
    // The account's name, number, broker and platform, and the order's ticket and routing,
    // break over lines where the column is narrow; none of them is cut.
    Component {
        id: accountLinesCell
        Column {
            spacing: 1
            Flow {
                objectName: "AccountLine"
                width: parent.width
                spacing: 4
                CellText {
                    objectName: "AccountPrimary"
                    width: Math.min(implicitWidth, parent.width)
                    wrapMode: Text.Wrap
                    elide: Text.ElideNone
                    font.weight: Font.DemiBold
                    text: legRow.leg ? legRow.leg.AccountPrimaryDisplay : ""
                }
                CellText {
                    objectName: "AccountDetails"
                    width: Math.min(implicitWidth, parent.width)
                    wrapMode: Text.WrapAnywhere
                    elide: Text.ElideNone
                    topPadding: 1
                    mono: true
                    font.pixelSize: 10
                    color: Theme.NorvMutedBrush
                    // Only what the account has: no separators around nothing.
                    readonly property var parts: legRow.leg ? [legRow.leg.AccountKvText, legRow.leg.Platform]
                                                              .filter(part => !!part) : []
                    visible: parts.length > 0
                    text: parts.length > 0 ? "· " + parts.join(" · ") : ""
                }
            }
            CellText {
                objectName: "OrderMetaText"
                width: parent.width
                mono: true
                font.pixelSize: 10
                color: Theme.NorvMutedBrush
                wrapMode: Text.Wrap
                elide: Text.ElideNone
                text: legRow.leg ? legRow.leg.OrderMetaText : ""
            }
        }
    }
    Component {
        id: sideLotCell
        ToneText {
            objectName: "SideLotText"
            mono: true
            font.weight: Font.DemiBold
            plain: Theme.NorvTextBrush
            tone: legRow.leg ? legRow.tone(legRow.leg.SideIsBuy, legRow.leg.SideIsSell) : 0
            text: legRow.leg ? legRow.leg.SideLotText : ""
        }
    }
    Component {
        id: symbolPriceCell
        CellText {
            objectName: "SymbolPriceText"
            mono: true
            text: legRow.leg ? legRow.leg.Symbol + " @ " + legRow.leg.PxText : ""
        }
    }
    Component {
        id: slipInlineCell
        ToneText {
            objectName: "SlipInlineText"
            mono: true
            alignRight: true
            tone: legRow.leg ? legRow.tone(legRow.leg.SlipIsImprovement, legRow.leg.SlipIsAdverse) : 0
            text: legRow.leg ? legRow.leg.SlipInlineText : ""
        }
    }
    Component {
        id: fillTextCell
        CellText {
            objectName: "FillText"
            mono: true
            alignRight: true
            color: Theme.NorvMutedBrush
            text: legRow.leg ? legRow.leg.FillText : ""
        }
    }
    // The status with the broker's words, however long: it ends in an ellipsis inside its
    // column where the column is too narrow, and says all of it on hover.
    Component {
        id: statusBadgeCell
        Item {
            implicitHeight: badge.implicitHeight
            implicitWidth: badge.implicitWidth
            BadgePill {
                id: badge
                objectName: "StatusBadge"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, parent.width)
                text: legRow.leg ? legRow.leg.StatusText : ""
                kind: legRow.leg ? legRow.leg.StatusKind : 0
                B.ToolTip.text: text
                B.ToolTip.visible: truncated && badgeHover.hovered
                B.ToolTip.delay: 500
                HoverHandler { id: badgeHover }
            }
        }
    }
}
