import QtQuick
import QtQuick.Controls.Basic as B
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// One set of a SetTable: its summary line on the table's columns and, while the set is open,
// its legs on the same columns or the detail the table was given. A click, Space or Enter on
// the summary runs the view model's toggle for the set. The detail is built when the row first
// opens and kept from then on.
Column {
    id: setRow

    required property var row
    property Item table: null

    readonly property bool expanded: row ? row.IsExpanded === true : false
    property bool detailBuilt: expanded
    onExpandedChanged: if (expanded) detailBuilt = true
    // A row taken from the reuse pool starts over with its new set.
    ListView.onReused: detailBuilt = expanded
    readonly property var chipList: row && row.AccountChips ? row.AccountChips : []
    readonly property bool compact: table ? table.compact : true
    readonly property real fontSize: table ? table.fontSize : 11
    readonly property string mono: ControlFonts.monoFamily

    // The cell of each column name.
    readonly property var cells: ({
        chevron: chevronCell, id: idCell, strategy: strategyCell, created: createdCell, time: timeCell,
        symbols: symbolsCell, legAccounts: legAccountsCell, accounts: accountsCell, orders: ordersCell,
        candidateBasis: candidateBasisCell, entryBasis: entryBasisCell, exitBasis: exitBasisCell,
        latency: latencyCell, pnl: pnlCell, status: statusCell
    })

    objectName: "SetRow"
    width: ListView.view ? ListView.view.width : 0

    Item {
        id: button
        objectName: "SetRowButton"
        property var styleClasses: setRow.expanded ? ["setRow", "expanded"] : ["setRow"]
        readonly property bool isPointerOver: rowHover.hovered
        width: parent.width
        height: setRow.compact ? 38 : cellRow.height + 18 + 1
        activeFocusOnTab: true
        Keys.onSpacePressed: setRow.table.toggle(setRow.row)
        Keys.onReturnPressed: setRow.table.toggle(setRow.row)
        Keys.onEnterPressed: setRow.table.toggle(setRow.row)

        Rectangle {
            objectName: "SetRowBackground"
            anchors.fill: parent
            // An open History set keeps its shade, so its detail reads as its own.
            color: rowHover.hovered || button.activeFocus || (!setRow.compact && setRow.expanded)
                   ? Theme.NorvControlBgBrush : "transparent"
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.NorvBorderBrush
        }
        HoverHandler { id: rowHover; cursorShape: setRow.compact ? Qt.ArrowCursor : Qt.PointingHandCursor }
        TapHandler { onTapped: { button.forceActiveFocus(); setRow.table.toggle(setRow.row) } }

        Row {
            id: cellRow
            objectName: "Cells"
            x: setRow.table ? setRow.table.inset : 14
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: -0.5
            spacing: setRow.table ? setRow.table.gap : 0

            Repeater {
                model: setRow.table ? setRow.table.columns : []
                delegate: Loader {
                    required property string modelData
                    required property int index
                    readonly property string column: modelData
                    width: setRow.table.widths[index] ?? 0
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    sourceComponent: setRow.cells[modelData] ?? null
                }
            }
        }
    }

    // Home: the legs on the set's columns, built while the set is open.
    Column {
        objectName: "LegList"
        width: parent.width
        visible: setRow.expanded && !!setRow.table && !setRow.table.detail
        Repeater {
            model: setRow.expanded && setRow.row && setRow.table && !setRow.table.detail ? setRow.row.Orders : []
            delegate: SetLegRowView {
                required property var modelData
                table: setRow.table
                leg: modelData
                width: parent ? parent.width : 0
            }
        }
    }

    // The screen's detail under an open set, within the part of the row the table shows.
    Loader {
        id: detailLoader
        objectName: "DetailLoader"
        readonly property Item viewport: setRow.table ? setRow.table.scroller : null
        x: viewport ? Math.max(0, Math.min(viewport.contentX, setRow.width - width)) : 0
        width: viewport && viewport.width > 0 ? Math.min(setRow.width, viewport.width) : setRow.width
        active: setRow.detailBuilt && !!setRow.table && !!setRow.table.detail
        visible: setRow.expanded && active
        sourceComponent: setRow.table ? setRow.table.detail : null
        Binding { target: detailLoader.item; property: "row"; value: setRow.row; when: !!detailLoader.item }
        Binding { target: detailLoader.item; property: "table"; value: setRow.table; when: !!detailLoader.item }
    }

    // ---- Cells: each as wide as its column, as tall as it needs, centred in the row.

    component CellText: Text {
        property var styleClasses: []
        property bool mono: false
        property bool alignRight: false
        rightPadding: alignRight && setRow.table ? setRow.table.figurePad : 0
        horizontalAlignment: alignRight ? Text.AlignRight : Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
        font.family: mono ? ControlFonts.monoFamily : ControlFonts.uiFamily
        font.pixelSize: setRow.fontSize
        color: Theme.NorvTextBrush
        elide: Text.ElideRight
    }
    // A figure in its tone: accent for a gain, danger for a loss, else the plain colour.
    component FigureText: CellText {
        property int tone: 0
        property color plain: Theme.NorvTextBrush
        mono: true
        alignRight: true
        styleClasses: tone === 1 ? ["pos"] : tone === 2 ? ["neg"] : []
        color: setRow.table ? setRow.table.toneColour(tone, plain) : plain
    }

    Component {
        id: chevronCell
        Text {
            objectName: "Chevron"
            property var styleClasses: setRow.expanded ? ["chevOpen"] : []
            horizontalAlignment: Text.AlignHCenter
            text: "▶"
            font.family: ControlFonts.uiFamily
            font.pixelSize: setRow.compact ? 11 : 10
            color: Theme.NorvMuted2Brush
            rotation: setRow.expanded ? 90 : 0
        }
    }
    Component {
        id: idCell
        CellText {
            objectName: "IdText"
            mono: true
            font.weight: Font.DemiBold
            text: setRow.row ? setRow.row.Id : ""
        }
    }
    // The strategy's id under its kind, whole.
    Component {
        id: strategyCell
        Column {
            objectName: "StrategyCell"
            spacing: setRow.compact ? 1 : 2
            Rectangle {
                objectName: "StrategyTag"
                width: Math.min(parent.width, tagRow.implicitWidth + (setRow.compact ? 16 : 14))
                height: tagRow.implicitHeight + 4
                radius: 3
                color: Theme.NorvControlBgBrush
                border.width: 1
                border.color: Theme.NorvBorderBrush
                clip: true
                Row {
                    id: tagRow
                    x: setRow.compact ? 8 : 7
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 5
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 5
                        height: 5
                        radius: 2.5
                        color: Theme.NorvAccentBrush
                    }
                    Text {
                        objectName: "StrategyKind"
                        anchors.verticalCenter: parent.verticalCenter
                        text: setRow.row ? setRow.row.StrategyKindDisplay : ""
                        textFormat: Text.PlainText
                        font.family: ControlFonts.uiFamily
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                        color: Theme.NorvTextBrush
                    }
                }
            }
            Text {
                objectName: "StrategyId"
                width: parent.width
                text: !setRow.row ? "" : setRow.compact ? (setRow.row.Strategy ? setRow.row.Strategy.Id ?? "" : "")
                                                        : setRow.row.StrategyIdText
                textFormat: Text.PlainText
                font.family: ControlFonts.monoFamily
                font.pixelSize: setRow.compact ? 10 : 11
                color: Theme.NorvMutedBrush
                elide: Text.ElideRight
            }
        }
    }
    Component {
        id: createdCell
        CellText {
            objectName: "CreatedCell"
            color: Theme.NorvMutedBrush
            text: setRow.row ? setRow.row.Created : ""
        }
    }
    // The time over the date.
    Component {
        id: timeCell
        Column {
            spacing: 1
            CellText {
                objectName: "TimeText"
                width: parent.width
                mono: true
                font.pixelSize: 11
                text: setRow.row ? setRow.row.TimeText : ""
            }
            CellText {
                objectName: "DateText"
                width: parent.width
                font.pixelSize: 10
                color: Theme.NorvMutedBrush
                text: setRow.row ? setRow.row.DateText : ""
            }
        }
    }
    Component {
        id: symbolsCell
        CellText {
            objectName: "SymbolsText"
            mono: true
            font.pixelSize: 11
            text: setRow.row ? setRow.row.SymbolsText : ""
        }
    }
    // Each leg's letter and account, then the number of legs.
    Component {
        id: legAccountsCell
        Item {
            objectName: "AccountsCell"
            implicitHeight: 18
            clip: true
            Row {
                id: chips
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                // By count, so a reused row with as many accounts keeps its chips.
                Repeater {
                    model: setRow.chipList.length
                    delegate: Row {
                        id: chip
                        required property int index
                        readonly property var leg: setRow.chipList[index] ?? null
                        objectName: "AccountChip"
                        spacing: 3
                        height: 18
                        HoverHandler {
                            onHoveredChanged: hovered ? setRow.table.showChipTip(chip, chip.leg ? chip.leg.AccountPrimaryDisplay : "")
                                                      : setRow.table.hideChipTip(chip)
                        }
                        Component.onDestruction: if (setRow.table) setRow.table.hideChipTip(chip)
                        LegRoleTag { anchors.verticalCenter: parent.verticalCenter; leg: chip.leg }
                        LegAccountGlyph {
                            leg: chip.leg
                            width: 18
                            height: 18
                            radius: 4
                            border.width: 1
                            border.color: Theme.NorvAppBgBrush
                        }
                    }
                }
            }
            Text {
                objectName: "LegCount"
                x: chips.width > 0 ? chips.width + 6 : 0
                width: Math.max(0, parent.width - x)
                anchors.verticalCenter: parent.verticalCenter
                text: setRow.row ? setRow.row.LegCountText : ""
                textFormat: Text.PlainText
                font.family: ControlFonts.monoFamily
                font.pixelSize: 10
                color: Theme.NorvMutedBrush
                elide: Text.ElideRight
            }
        }
    }
    // The accounts' chips, each over the one before, then their count.
    Component {
        id: accountsCell
        Item {
            objectName: "AccountsCell"
            implicitHeight: 18
            clip: true
            Row {
                spacing: 8
                height: parent.height
                Row {
                    objectName: "AccountChips"
                    spacing: -4
                    anchors.verticalCenter: parent.verticalCenter
                    Repeater {
                        model: setRow.row ? setRow.row.Accounts : []
                        delegate: Rectangle {
                            id: chip
                            required property var modelData
                            objectName: "AccountChip"
                            width: 18
                            height: 18
                            radius: 4
                            color: modelData.ColorBrush
                            border.width: 2
                            border.color: Theme.NorvPanelBgBrush
                            B.ToolTip.text: modelData.AccountPrimaryDisplay
                            B.ToolTip.visible: chipHover.hovered
                            B.ToolTip.delay: 500
                            HoverHandler { id: chipHover }
                            Text {
                                objectName: "AccountInitial"
                                anchors.centerIn: parent
                                text: chip.modelData.Initial
                                textFormat: Text.PlainText
                                color: "#FFFFFFFF"
                                font.family: ControlFonts.uiFamily
                                font.pixelSize: 9
                                font.weight: 800
                            }
                        }
                    }
                }
                Text {
                    objectName: "AccountCountLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: setRow.row ? setRow.row.AccountCountLabel : ""
                    textFormat: Text.PlainText
                    font.family: ControlFonts.monoFamily
                    font.pixelSize: 10
                    color: Theme.NorvMutedBrush
                }
            }
        }
    }
    Component {
        id: ordersCell
        CellText {
            objectName: "OrderCountText"
            mono: true
            alignRight: true
            text: setRow.row ? setRow.row.OrderCountText : ""
        }
    }
    Component {
        id: candidateBasisCell
        FigureText {
            objectName: "CandidateBasisText"
            tone: setRow.row ? setRow.table.tone(setRow.row.CandidateBasisIsPositive, setRow.row.CandidateBasisIsNegative) : 0
            text: setRow.row ? setRow.row.CandidateBasisText : ""
        }
    }
    Component {
        id: entryBasisCell
        FigureText {
            objectName: "EntryBasisText"
            tone: setRow.row ? setRow.table.tone(setRow.row.EntryBasisIsPositive, setRow.row.EntryBasisIsNegative) : 0
            text: setRow.row ? setRow.row.EntryBasisText : ""
        }
    }
    Component {
        id: exitBasisCell
        FigureText {
            objectName: "ExitBasisText"
            tone: setRow.row ? setRow.table.tone(setRow.row.ExitBasisIsPositive, setRow.row.ExitBasisIsNegative) : 0
            text: setRow.row ? setRow.row.ExitBasisText : ""
        }
    }
    Component {
        id: latencyCell
        CellText {
            objectName: "LatencyText"
            mono: true
            alignRight: true
            color: Theme.NorvMutedBrush
            text: setRow.row ? setRow.row.LatencyText : ""
        }
    }
    Component {
        id: pnlCell
        FigureText {
            objectName: "PnlText"
            // A figure not read is neutral: neither up nor down.
            tone: !setRow.row ? 0 : setRow.row.PnlTone !== undefined ? setRow.row.PnlTone
                  : setRow.row.PnlIsPositive !== undefined ? setRow.table.tone(setRow.row.PnlIsPositive, setRow.row.PnlIsNegative)
                  : setRow.row.PnlIsUp === true ? 1 : 2
            plain: Theme.NorvMutedBrush
            font.weight: Font.DemiBold
            text: setRow.row ? setRow.row.PnlText : ""
        }
    }
    Component {
        id: statusCell
        Item {
            implicitHeight: badge.implicitHeight
            BadgePill {
                id: badge
                objectName: "StatusBadge"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, parent.width)
                text: setRow.row ? setRow.row.StatusText : ""
                kind: setRow.row ? setRow.row.StatusKind : 0
            }
        }
    }
}
