import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// The execution sets of the account selected on the Home screen: a header with the counts and
// the status filter, a column header and the set rows, each of which expands to its order legs.
// The header, the set rows and the leg rows lay their cells on one grid of fixed, clipped
// columns, so they line up without measuring. The body is at least 1280 wide and scrolls
// sideways; the column header stays above the vertically scrolling list. The list builds the
// rows it shows (and a cache of half a view each way), not one per set.
NorvBorder {
    id: root

    property var viewModel: null

    // A view model of another kind counts as unset.
    readonly property var vm: viewModel && viewModel.Sets !== undefined && viewModel.ToggleSetCommand !== undefined
                              ? viewModel : null

    LabelSource {
        id: labels
        viewModel: root.vm
    }
    readonly property var settings: labels.settings
    // The title, the filters and the column headers read the view model's own settings only.
    readonly property var vmSettings: vm && vm.Settings ? vm.Settings : null
    // A leg works its texts out when they are read, without announcing them: reading them again
    // on a language switch shows the new language.
    readonly property string languageCode: settings.LanguageCode
    function reRead(tick, value) { return value }

    readonly property var columnWidths: [36, 180, 150, 170, 110, 170, 80, 100, 140, 110]
    readonly property int minimumBodyWidth: 1280
    readonly property int inset: 14
    // A read that failed takes the list's place, with Retry.
    readonly property bool readFailed: vm ? vm.LedgerReadFailed === true : false

    function toggle(item) {
        const command = vm ? vm.ToggleSetCommand : null
        if (command && command.CanExecute(item))
            command.Execute(item)
    }
    function slipColour(improvement, adverse) {
        return improvement ? Theme.NorvAccentBrush : adverse ? Theme.NorvDangerBrush : Theme.NorvMutedBrush
    }

    styleClasses: ["surface"]
    implicitWidth: 720
    implicitHeight: 420

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Title, counts and the status filter on one line where they fit; otherwise the
        // filter goes under the title and the counts, and the counts under the title if need be.
        Item {
            objectName: "TableHeader"
            Layout.fillWidth: true
            implicitHeight: headerRow.height + 21

            Item {
                id: headerRow
                // The title and the counts side by side, as wide as they are.
                readonly property real titleGroupWidth: titleText.implicitWidth + setsPill.implicitWidth
                                                        + ordersPill.implicitWidth + 2 * titleGroup.spacing
                readonly property bool oneLine: titleGroupWidth + 12 + filters.width <= width
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                y: 10
                height: oneLine ? Math.max(titleGroup.height, filters.height)
                                : titleGroup.height + 8 + filters.height

                Flow {
                    id: titleGroup
                    objectName: "TitleGroup"
                    width: Math.min(headerRow.titleGroupWidth, headerRow.width)
                    y: headerRow.oneLine ? (headerRow.height - height) / 2 : 0
                    spacing: 12

                    Text {
                        id: titleText
                        objectName: "Title"
                        height: Math.max(implicitHeight, setsPill.height)
                        verticalAlignment: Text.AlignVCenter
                        text: root.vmSettings ? root.vmSettings.ExecLogTabSets : ""
                        textFormat: Text.PlainText
                        font.family: ControlFonts.uiFamily
                        font.pixelSize: 13
                        font.weight: Font.Bold
                        color: Theme.NorvTextBrush
                    }
                    Pill {
                        id: setsPill
                        objectName: "SetsCountPill"
                        text: root.vm ? root.vm.SetsCountText : ""
                    }
                    Pill {
                        id: ordersPill
                        objectName: "OrdersCountPill"
                        text: root.vm ? root.vm.OrdersCountText : ""
                    }
                }
                Row {
                    id: filters
                    objectName: "Filters"
                    x: headerRow.oneLine ? headerRow.width - width : 0
                    y: headerRow.oneLine ? (headerRow.height - height) / 2 : titleGroup.height + 8
                    spacing: 6
                    FilterPill {
                        objectName: "FilterAll"
                        filter: "all"
                        on: root.vm ? root.vm.IsSetFilterAll === true : false
                        caption: root.vmSettings ? root.vmSettings.TerminalFilterAll : ""
                    }
                    FilterPill {
                        objectName: "FilterActive"
                        filter: "active"
                        on: root.vm ? root.vm.IsSetFilterActive === true : false
                        caption: root.vmSettings ? root.vmSettings.TerminalFilterActive : ""
                    }
                    FilterPill {
                        objectName: "FilterFailed"
                        filter: "failed"
                        on: root.vm ? root.vm.IsSetFilterFailed === true : false
                        caption: root.vmSettings ? root.vmSettings.TerminalFilterFailed : ""
                    }
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Theme.NorvBorderBrush
            }
        }

        // The body: sideways over the column header and the list together.
        Item {
            id: body
            objectName: "Body"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 0
            clip: true

            Flickable {
                id: sideways
                objectName: "HorizontalScroller"
                anchors.fill: parent
                contentWidth: Math.max(width, root.minimumBodyWidth)
                contentHeight: height
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                interactive: contentWidth > width
                // Shown for as long as columns lie beyond the panel, so the panel says it scrolls.
                B.ScrollBar.horizontal: B.ScrollBar {
                    objectName: "HorizontalScrollBar"
                    policy: sideways.contentWidth > sideways.width ? B.ScrollBar.AlwaysOn : B.ScrollBar.AsNeeded
                }

                Item {
                    width: sideways.contentWidth
                    height: sideways.height

                    Rectangle {
                        id: columnHeader
                        objectName: "ColumnHeader"
                        width: parent.width
                        height: 33
                        color: Theme.NorvAppBgBrush

                        Row {
                            x: root.inset
                            height: 32

                            Cell { column: 0 }
                            HeaderCell { column: 1; text: root.vmSettings ? root.vmSettings.ExecLogColSetId : "" }
                            HeaderCell { column: 2; text: root.vmSettings ? root.vmSettings.ExecLogColStrategy : "" }
                            HeaderCell { column: 3; text: root.vmSettings ? root.vmSettings.ExecLogColCreated : "" }
                            HeaderCell { column: 4; text: root.vmSettings ? root.vmSettings.ExecLogColSymbol : "" }
                            HeaderCell { column: 5; text: root.vmSettings ? root.vmSettings.ExecLogColAccounts : "" }
                            HeaderCell { column: 6; alignRight: true; text: root.vmSettings ? root.vmSettings.ExecLogColOrders : "" }
                            HeaderCell { column: 7; alignRight: true; text: root.vmSettings ? root.vmSettings.ExecLogColLatency : "" }
                            HeaderCell { column: 8; alignRight: true; text: root.vmSettings ? root.vmSettings.ExecLogColRealizedPnl : "" }
                            HeaderCell { column: 9; text: root.vmSettings ? root.vmSettings.ExecLogColStatus : "" }
                        }
                        Rectangle {
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 1
                            color: Theme.NorvBorderBrush
                        }
                    }

                    ListView {
                        id: list
                        objectName: "SetList"
                        visible: !root.readFailed
                        y: columnHeader.height
                        width: parent.width
                        height: parent.height - y
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        model: root.vm ? root.vm.Sets : null
                        // Half a view above and below: about two screens of rows exist at any time.
                        cacheBuffer: Math.max(0, Math.round(height / 2))
                        reuseItems: true
                        B.ScrollBar.vertical: verticalBar
                        delegate: SetRow {}

                        // Qt's software renderer unions the rectangle of every moved node into
                        // its dirty region, front to back; a scrolled page of rows is hundreds
                        // of small rectangles, and that union took most of a frame. A faint
                        // cover over the view, frontmost, makes the region the whole view from
                        // the first node on, so the rest are only checked against it. It sits in
                        // the content and follows contentY, so it counts as moved in every
                        // scrolled frame (a still cover beside the list would not). It lets every
                        // click and hover through and changes no pixel by more than one level;
                        // the other renderers do not need it.
                        Rectangle {
                            objectName: "DirtyRegionCover"
                            parent: list.contentItem
                            visible: GraphicsInfo.api === GraphicsInfo.Software
                            y: list.contentY
                            z: 1000
                            width: list.width
                            height: list.height
                            color: "#01000000"
                        }
                    }
                }
            }

            LedgerReadFailed {
                objectName: "ReadFailed"
                visible: root.readFailed
                anchors.horizontalCenter: parent.horizontalCenter
                y: columnHeader.height + 24
                width: Math.min(420, parent.width - 28)
                labelSettings: root.vmSettings
                retryCommand: root.vm ? root.vm.RetryLedgerReadCommand : null
            }

            B.ScrollBar {
                id: verticalBar
                objectName: "VerticalScrollBar"
                anchors.right: parent.right
                y: columnHeader.height
                height: parent.height - y
                orientation: Qt.Vertical
                // Shown whenever the content is taller: a hidden bar tells no one there is more.
                policy: size < 1.0 ? B.ScrollBar.AlwaysOn : B.ScrollBar.AsNeeded
            }
        }
    }

    // One tooltip for every account chip of the list.
    B.ToolTip {
        id: chipTip
        objectName: "ChipToolTip"
        property Item target: null
        parent: target ? target : root
        visible: target !== null && text !== ""
        delay: 500
        contentItem: Text {
            text: chipTip.text
            textFormat: Text.PlainText
            font.family: ControlFonts.uiFamily
            font.pixelSize: 11
            color: Theme.NorvTextBrush
        }
        background: Rectangle {
            radius: 4
            color: Theme.NorvPanelBgBrush
            border.width: 1
            border.color: Theme.NorvBorderBrush
        }
    }
    function showChipTip(chip, text) {
        chipTip.text = text
        chipTip.target = chip
    }
    function hideChipTip(chip) {
        if (chipTip.target === chip)
            chipTip.target = null
    }

    // ---- The column grid

    component Cell: Item {
        property int column: 0
        width: root.columnWidths[column]
        height: parent ? parent.height : 0
        clip: true
    }

    component HeaderCell: Text {
        property int column: 0
        property bool alignRight: false
        property var styleClasses: alignRight ? ["hdr", "hdrR"] : ["hdr"]
        objectName: "HeaderText"
        width: root.columnWidths[column]
        height: parent ? parent.height : 0
        rightPadding: alignRight ? 16 : 0
        horizontalAlignment: alignRight ? Text.AlignRight : Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
        font.family: ControlFonts.uiFamily
        font.pixelSize: 10
        font.weight: Font.DemiBold
        font.letterSpacing: 1
        color: Theme.NorvMutedBrush
        elide: Text.ElideRight
    }

    // A text cell: one line at the column's width, centred vertically, cut with an ellipsis, so
    // it never leaves its column and needs no clipping of its own (a clip per cell costs the
    // software renderer a clip node per row and column).
    component TextCell: Text {
        property int column: 0
        property var styleClasses: []
        property bool mono: false
        property bool alignRight: false
        width: root.columnWidths[column]
        height: parent ? parent.height : 0
        rightPadding: alignRight ? 16 : 0
        horizontalAlignment: alignRight ? Text.AlignRight : Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
        font.family: mono ? ControlFonts.monoFamily : ControlFonts.uiFamily
        font.pixelSize: 11
        color: Theme.NorvTextBrush
        elide: Text.ElideRight
    }

    // The account's initial on its colour.
    component AccountGlyph: Rectangle {
        id: glyph
        property var leg: null
        property real fontSize: 9
        objectName: "AccountGlyph"
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        color: leg ? leg.ColorBrush : "transparent"
        Text {
            anchors.centerIn: parent
            text: glyph.leg ? glyph.leg.Initial : ""
            textFormat: Text.PlainText
            font.family: ControlFonts.uiFamily
            font.pixelSize: glyph.fontSize
            font.weight: Font.Bold
            color: "#ffffffff"
        }
    }

    component FilterPill: NorvButton {
        id: pill
        property string caption: ""
        property string filter: ""
        property bool on: false

        styleClasses: on ? ["filtPill", "filtPillOn"] : ["filtPill"]
        command: root.vm ? root.vm.SetStatusFilterCommand : null
        commandParameter: filter
        focusPolicy: Qt.NoFocus
        backgroundColor: on ? Theme.NorvTextBrush : "transparent"
        borderBrush: on ? Theme.NorvTextBrush : Theme.NorvBorderBrush
        presenterBackground: on ? Theme.NorvTextBrush : isPointerOver ? Theme.NorvControlBgBrush : "transparent"
        presenterBorderBrush: borderBrush
        borderThickness: ({ left: 1, top: 1, right: 1, bottom: 1 })
        cornerRadius: ({ topLeft: 6, topRight: 6, bottomRight: 6, bottomLeft: 6, uniform: true })
        leftPadding: 8
        rightPadding: 8
        topPadding: 3
        bottomPadding: 3
        implicitWidth: pillText.implicitWidth + 16
        implicitHeight: pillText.implicitHeight + 6
        HoverHandler { cursorShape: Qt.PointingHandCursor }
        contentItem: Text {
            id: pillText
            objectName: "FilterCaption"
            property var styleClasses: ["filtPillText"]
            text: pill.caption
            textFormat: Text.PlainText
            font.family: ControlFonts.uiFamily
            font.pixelSize: 11
            font.weight: Font.Medium
            color: pill.on ? Theme.NorvPrimaryFgBrush : Theme.NorvMutedBrush
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    // ---- Row templates

    component SetRow: Column {
        id: setRow
        required property var row
        readonly property bool expanded: row ? row.IsExpanded === true : false
        readonly property var chipList: row && row.AccountChips ? row.AccountChips : []

        objectName: "SetRow"
        width: ListView.view ? ListView.view.width : 0

        Item {
            id: setButton
            objectName: "SetRowButton"
            readonly property bool isPointerOver: rowHover.hovered
            width: parent.width
            height: 38

            Rectangle {
                objectName: "SetRowBackground"
                anchors.fill: parent
                color: rowHover.hovered ? Theme.NorvControlBgBrush : "transparent"
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Theme.NorvBorderBrush
            }
            HoverHandler { id: rowHover }
            TapHandler { onTapped: root.toggle(setRow.row) }

            Row {
                x: root.inset
                height: parent.height - 1

                Cell {
                    column: 0
                    Text {
                        objectName: "Chevron"
                        property var styleClasses: setRow.expanded ? ["expanded"] : []
                        anchors.centerIn: parent
                        text: "▶"
                        font.family: ControlFonts.uiFamily
                        font.pixelSize: 11
                        color: Theme.NorvMuted2Brush
                        rotation: setRow.expanded ? 90 : 0
                    }
                }
                TextCell {
                    objectName: "IdCell"
                    column: 1
                    mono: true
                    font.weight: Font.DemiBold
                    text: setRow.row ? setRow.row.Id : ""
                }
                // The strategy's id under its kind, whole.
                Cell {
                    objectName: "StrategyCell"
                    column: 2
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        spacing: 1
                        Rectangle {
                            id: strategyTag
                            objectName: "StrategyTag"
                            width: Math.min(parent.width, tagRow.implicitWidth + 16)
                            height: tagRow.implicitHeight + 4
                            radius: 3
                            color: Theme.NorvControlBgBrush
                            border.width: 1
                            border.color: Theme.NorvBorderBrush
                            clip: true
                            Row {
                                id: tagRow
                                x: 8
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
                            text: setRow.row && setRow.row.Strategy ? setRow.row.Strategy.Id : ""
                            textFormat: Text.PlainText
                            font.family: ControlFonts.monoFamily
                            font.pixelSize: 10
                            color: Theme.NorvMutedBrush
                        }
                    }
                }
                TextCell {
                    objectName: "CreatedCell"
                    column: 3
                    color: Theme.NorvMutedBrush
                    text: setRow.row ? setRow.row.Created : ""
                }
                TextCell {
                    objectName: "SymbolsCell"
                    column: 4
                    mono: true
                    text: setRow.row ? setRow.row.SymbolsText : ""
                }
                Cell {
                    objectName: "AccountsCell"
                    column: 5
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
                                    onHoveredChanged: hovered ? root.showChipTip(chip, chip.leg ? chip.leg.AccountPrimaryDisplay : "")
                                                              : root.hideChipTip(chip)
                                }
                                Component.onDestruction: root.hideChipTip(chip)
                                LegRoleTag { anchors.verticalCenter: parent.verticalCenter; leg: chip.leg }
                                AccountGlyph {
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
                TextCell {
                    objectName: "OrdersCell"
                    column: 6
                    mono: true
                    alignRight: true
                    text: setRow.row ? setRow.row.OrderCountText : ""
                }
                TextCell {
                    objectName: "LatencyCell"
                    column: 7
                    mono: true
                    alignRight: true
                    color: Theme.NorvMutedBrush
                    text: setRow.row ? setRow.row.LatencyText : ""
                }
                TextCell {
                    objectName: "PnlCell"
                    // A figure not read is neutral: neither up nor down.
                    readonly property int tone: !setRow.row ? 0 : setRow.row.PnlTone !== undefined ? setRow.row.PnlTone
                                                : setRow.row.PnlIsUp === true ? 1 : 2
                    readonly property bool up: tone === 1
                    column: 8
                    mono: true
                    alignRight: true
                    font.weight: Font.DemiBold
                    styleClasses: tone === 1 ? ["pos"] : tone === 2 ? ["neg"] : []
                    color: tone === 1 ? Theme.NorvAccentBrush : tone === 2 ? Theme.NorvDangerBrush : Theme.NorvMutedBrush
                    text: setRow.row ? setRow.row.PnlText : ""
                }
                Cell {
                    column: 9
                    BadgePill {
                        objectName: "StatusBadge"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, parent.width)
                        text: setRow.row ? setRow.row.StatusText : ""
                        kind: setRow.row ? setRow.row.StatusKind : 0
                    }
                }
            }
        }

        // The legs, built while the set is expanded.
        Column {
            objectName: "LegList"
            width: parent.width
            visible: setRow.expanded
            Repeater {
                model: setRow.expanded && setRow.row ? setRow.row.Orders : []
                delegate: LegRow {}
            }
        }
    }

    component LegRow: Rectangle {
        id: legRow
        required property var modelData
        // A row may outlive its leg for a moment while the list is replaced (another set or
        // instance chosen): every binding checks the leg itself (not a flag that may be
        // re-evaluated after it), so none reads a gone leg.
        readonly property var leg: modelData

        objectName: "LegRow"
        width: parent ? parent.width : 0
        // Taller where the account's name, its login and broker or the slippage take more lines.
        height: Math.max(41, legAccount.implicitHeight + 13, slippage.implicitHeight + 13)
        color: Theme.NorvBgDeepBrush

        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.NorvBorderBrush
        }

        Row {
            x: root.inset
            y: 6
            height: parent.height - 13

            Cell { column: 0 }
            TextCell {
                objectName: "TicketCell"
                column: 1
                mono: true
                color: Theme.NorvMutedBrush
                text: legRow.leg ? legRow.leg.TicketText : ""
            }
            Cell {
                objectName: "LegAccountCell"
                column: 2
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    height: parent.height
                    spacing: 6
                    LegRoleTag { anchors.verticalCenter: parent.verticalCenter; leg: legRow.leg }
                    AccountGlyph {
                        leg: legRow.leg
                        width: 14
                        height: 14
                        radius: 3
                        fontSize: 8
                    }
                    // The server and the login with the broker break over lines; none is cut.
                    Column {
                        id: legAccount
                        anchors.verticalCenter: parent.verticalCenter
                        width: root.columnWidths[2] - 16 - 14 - 12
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
            Cell {
                column: 3
                PosBadge {
                    objectName: "SideBadge"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(44, implicitWidth)
                    height: 20
                    text: root.reRead(root.languageCode, legRow.leg ? legRow.leg.SideText : "")
                    side: legRow.leg ? legRow.leg.PosSide : 0
                }
            }
            TextCell {
                objectName: "LegSymbolCell"
                column: 4
                font.weight: Font.DemiBold
                text: legRow.leg ? legRow.leg.Symbol : ""
            }
            Cell {
                objectName: "FillCell"
                column: 5
                Row {
                    anchors.verticalCenter: parent.verticalCenter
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
            // Breaks over lines rather than cut: the column is narrow for a large move.
            TextCell {
                id: slippage
                objectName: "SlippageCell"
                // Its own height, centred: the row's height follows it, so it must not follow the row.
                height: implicitHeight
                anchors.verticalCenter: parent.verticalCenter
                wrapMode: Text.Wrap
                elide: Text.ElideNone
                readonly property bool improvement: !!legRow.leg && legRow.leg.SlippageIsImprovement === true
                readonly property bool adverse: !!legRow.leg && legRow.leg.SlippageIsAdverse === true
                column: 6
                mono: true
                alignRight: true
                font.pixelSize: 10
                styleClasses: improvement ? ["pos"] : adverse ? ["neg"] : []
                color: root.slipColour(improvement, adverse)
                text: root.reRead(root.languageCode, legRow.leg ? legRow.leg.SlippageText : "")
            }
            TextCell {
                objectName: "FillMsCell"
                column: 7
                mono: true
                alignRight: true
                font.pixelSize: 10
                color: Theme.NorvMutedBrush
                text: legRow.leg ? legRow.leg.FillMsText : ""
            }
            TextCell {
                objectName: "LegPnlCell"
                readonly property int tone: !legRow.leg ? 0 : legRow.leg.PnlTone !== undefined ? legRow.leg.PnlTone
                                            : legRow.leg.PnlIsUp === true ? 1 : 2
                readonly property bool up: tone === 1
                column: 8
                mono: true
                alignRight: true
                styleClasses: tone === 1 ? ["pos"] : tone === 2 ? ["neg"] : []
                color: tone === 1 ? Theme.NorvAccentBrush : tone === 2 ? Theme.NorvDangerBrush : Theme.NorvMutedBrush
                text: legRow.leg ? legRow.leg.PnlText : ""
            }
            TextCell {
                objectName: "LegStatusCell"
                readonly property var own: root.reRead(root.languageCode, legRow.leg ? legRow.leg.StatusText : "")
                column: 9
                font.pixelSize: 10
                color: Theme.NorvMutedBrush
                // A leg without a status of its own claims none.
                text: typeof own === "string" && own !== "" ? own : "\u2014"
            }
        }
    }
}
