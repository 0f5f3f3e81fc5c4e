import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// The execution sets of a screen and their legs: optionally a title with the counts and the
// status filter, a column header and the set rows, each of which opens to its legs on the
// set's own columns or, where the screen gives one, to its detail. Home, History and the
// instance screen show the same sets this way; what differs between them is set here as
// properties (the view model's names, the columns shown and their widths, the density, the
// title and filter, what an open set shows, the empty text).
// Every cell sits in its column at the column's width, so the header, the set rows and the leg
// rows line up without measuring. The body scrolls sideways where it is narrower than its
// columns; the column header stays above the vertically scrolling list. The list builds the
// rows it shows (and a cache of half a view each way), not one per set.
NorvBorder {
    id: root

    property var viewModel: null

    // The view model's properties the table reads: its sets, the toggle of one, their counts.
    property string setsKey: "Sets"
    property string toggleKey: "ToggleSetCommand"
    property string setsCountKey: "SetsCountText"
    property string ordersCountKey: "OrdersCountText"
    // A view model of another kind counts as unset.
    readonly property var vm: viewModel && viewModel[setsKey] !== undefined && viewModel[toggleKey] !== undefined
                              ? viewModel : null
    readonly property var toggleCommand: vm ? vm[toggleKey] : null

    // ---- What differs between screens (Home's by default)

    // The set row's cells, by name, and their widths; a width below zero takes what the others
    // leave, and never less than `starMinimumWidth`.
    property var columns: ["chevron", "id", "strategy", "created", "symbols", "legAccounts", "orders", "latency",
                           "pnl", "status"]
    property var columnWidths: [36, 180, 150, 170, 110, 170, 80, 100, 140, 110]
    property real gap: 0
    property real starMinimumWidth: 0
    // The leg row's cells. Without widths of their own the legs lie on the set's columns; with
    // them, a width below zero takes what the row has left.
    property var legColumns: ["none", "ticket", "account", "side", "symbol", "fill", "slippage", "fillMs", "legPnl",
                              "legStatus"]
    property var legColumnWidths: null
    // The least each leg column narrows to where the row is narrower than the widths above:
    // every column gives up the same share of its slack before the one taking the rest goes
    // below its own least.
    property var legMinimumWidths: null
    property real legGap: gap
    // Home's dense rows of one height; else each row as tall as its cells.
    property bool compact: true
    // The title with the counts and the status filter over the column header.
    property bool showTitle: true
    property bool showFilters: true
    // Shown under an open set instead of its leg rows; it gets `row` and `table`.
    property Component detail: null
    // Said in place of the list while there is no set; nothing when empty.
    property string emptyText: ""
    property string emptyHint: ""
    // A failed read takes the list's place, with Retry, unless the screen says so itself.
    property bool showReadFailed: true
    property var retryCommand: vm ? vm.RetryLedgerReadCommand : null
    // A leg's own Close, given its row; without it no leg offers one.
    property var legCloseCommand: null
    property real minimumBodyWidth: 1280
    // Rows made ahead of the view (half a view each way) and reused as it scrolls, or made only
    // as they come into view, never in the background.
    property bool buildAhead: true

    readonly property real inset: 14
    // Room right of a right-aligned figure, caption and cell alike.
    property real figurePad: compact ? 16 : 0
    readonly property real fontSize: compact ? 11 : 12
    readonly property real fixedWidth: columnWidths.reduce((total, w) => w < 0 ? total : total + w, 0)
    readonly property real gaps: gap * Math.max(0, columnWidths.length - 1)
    readonly property real contentWidth: 2 * inset + fixedWidth + gaps
                                         + (hasStar ? starMinimumWidth : 0)
    // The set columns' widths in the body as wide as it is.
    readonly property bool hasStar: columnWidths.some(w => w < 0)
    readonly property var widths: hasStar ? starWidths(sideways.contentWidth) : columnWidths
    readonly property int setCount: vm && vm[setsKey] ? vm[setsKey].Count : 0
    readonly property bool readFailed: vm ? vm.LedgerReadFailed === true : false
    // A screen that knows when its sets were read says when it has none, and when to show them.
    property bool showsEmpty: !readFailed && setCount === 0 && emptyText !== ""
    property bool showsBody: !showsEmpty
    readonly property alias list: list
    readonly property alias scroller: sideways

    // The settings property holding each column's caption.
    readonly property var captionKeys: ({
        id: "ExecLogColSetId", strategy: "ExecLogColStrategy", created: "ExecLogColCreated", time: "ExecLogColCreated",
        symbols: "ExecLogColSymbol", legAccounts: "ExecLogColAccounts", accounts: "ExecLogColAccounts",
        orders: "ExecLogColOrders", candidateBasis: "ExecLogColEntrySpread", entryBasis: "ExecLogColPostSlipSpread",
        exitBasis: "ExecLogColCloseSpread", latency: "ExecLogColLatency", pnl: "ExecLogColRealizedPnl",
        status: "ExecLogColStatus"
    })
    readonly property var rightAligned: ["orders", "candidateBasis", "entryBasis", "exitBasis", "latency", "pnl"]
    // The columns a view model that sorts its sets sorts by, with the glyph it shows for each.
    readonly property var sortGlyphs: ({ orders: "OrderCountSortGlyph", candidateBasis: "CandidateBasisSortGlyph",
                                         entryBasis: "EntryBasisSortGlyph" })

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

    function starWidths(bodyWidth) {
        const star = Math.max(starMinimumWidth, bodyWidth - 2 * inset - fixedWidth - gaps)
        return columnWidths.map(w => w < 0 ? star : w)
    }
    function sum(widths) {
        let total = 0
        for (let i = 0; i < widths.length; ++i)
            total += widths[i]
        return total
    }
    // The leg columns' widths in a row of the given width. A status column is as wide as the
    // widest status of the set's legs needs (`statusWidth`), within its least and its width.
    function legWidthsIn(rowWidth, inner, statusWidth) {
        if (!legColumnWidths)
            return widths
        const mins = legMinimumWidths || legColumnWidths.map(w => Math.max(0, w))
        const status = legColumns.indexOf("statusBadge")
        const designed = legColumnWidths.map((w, i) => i === status && statusWidth > 0
                                             ? Math.min(w, Math.max(mins[i], Math.ceil(statusWidth))) : w)
        return fitLegWidths(designed, mins, rowWidth - inner)
    }
    function fitLegWidths(legColumnWidths, mins, rowRoom) {
        const room = rowRoom - legGap * (legColumnWidths.length - 1)
        let design = 0, least = 0, restLeast = 0
        for (let i = 0; i < legColumnWidths.length; ++i) {
            if (legColumnWidths[i] >= 0) {
                design += legColumnWidths[i]
                least += Math.min(mins[i], legColumnWidths[i])
            } else {
                restLeast += mins[i]
            }
        }
        const slack = design - least
        const share = slack <= 0 ? 0 : Math.max(0, Math.min(1, (design + restLeast - room) / slack))
        const fixed = legColumnWidths.map((w, i) => w >= 0 ? Math.floor(w - (w - Math.min(mins[i], w)) * share) : 0)
        const rest = Math.max(0, room - sum(fixed))
        return legColumnWidths.map((w, i) => w >= 0 ? fixed[i] : rest)
    }
    function toggle(item) {
        run(toggleCommand, item)
    }
    function run(command, parameter) {
        if (command && command.CanExecute(parameter))
            command.Execute(parameter)
    }
    function tone(positive, negative) { return positive ? 1 : negative ? 2 : 0 }
    function toneColour(tone, plain) {
        return tone === 1 ? Theme.NorvAccentBrush : tone === 2 ? Theme.NorvDangerBrush : plain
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
            visible: root.showTitle
            Layout.fillWidth: true
            implicitHeight: root.showTitle ? headerRow.height + 21 : 0

            Item {
                id: headerRow
                // The title and the counts side by side, as wide as they are.
                readonly property real titleGroupWidth: titleText.implicitWidth + setsPill.implicitWidth
                                                        + ordersPill.implicitWidth + 2 * titleGroup.spacing
                readonly property bool oneLine: titleGroupWidth + (root.showFilters ? 12 + filters.width : 0) <= width
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                y: 10
                height: oneLine ? Math.max(titleGroup.height, root.showFilters ? filters.height : 0)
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
                        text: root.vm ? root.vm[root.setsCountKey] ?? "" : ""
                    }
                    Pill {
                        id: ordersPill
                        objectName: "OrdersCountPill"
                        text: root.vm ? root.vm[root.ordersCountKey] ?? "" : ""
                    }
                }
                Row {
                    id: filters
                    objectName: "Filters"
                    visible: root.showFilters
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

            Item {
                objectName: "EmptyState"
                anchors.left: parent.left
                anchors.right: parent.right
                height: emptyLabel.implicitHeight + (emptyHintLabel.visible ? 6 + emptyHintLabel.implicitHeight : 0) + 120
                visible: root.showsEmpty
                Text {
                    id: emptyLabel
                    objectName: "EmptyText"
                    x: 60
                    y: 60
                    width: parent.width - 120
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 12
                    color: Theme.NorvMutedBrush
                    text: root.emptyText
                }
                Text {
                    id: emptyHintLabel
                    objectName: "EmptyHint"
                    visible: root.emptyHint !== ""
                    x: 60
                    y: emptyLabel.y + emptyLabel.implicitHeight + 6
                    width: parent.width - 120
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 11
                    color: Theme.NorvMutedBrush
                    text: root.emptyHint
                }
            }

            Flickable {
                id: sideways
                objectName: "HorizontalScroller"
                anchors.fill: parent
                visible: root.showsBody
                contentWidth: Math.max(width, root.minimumBodyWidth, root.contentWidth)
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
                        height: root.compact ? 33 : Math.max(headerCells.height, 14) + 18 + 1
                        color: Theme.NorvAppBgBrush

                        Row {
                            id: headerCells
                            objectName: "HeaderCells"
                            x: root.inset
                            height: root.compact ? 32 : Math.max(implicitHeight, 14)
                            y: root.compact ? 0 : 9
                            spacing: root.gap

                            Repeater {
                                model: root.columns
                                delegate: HeaderCell {
                                    required property string modelData
                                    required property int index
                                    column: modelData
                                    width: root.widths[index] ?? 0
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

                    ListView {
                        id: list
                        objectName: "SetList"
                        visible: !(root.readFailed && root.showReadFailed)
                        y: columnHeader.height
                        width: parent.width
                        height: parent.height - y
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        model: root.vm && root.visible ? root.vm[root.setsKey] : null
                        // Half a view above and below: about two screens of rows exist at any time.
                        cacheBuffer: root.buildAhead ? Math.max(0, Math.round(height / 2)) : 0
                        reuseItems: root.buildAhead
                        B.ScrollBar.vertical: verticalBar
                        delegate: SetRowView { table: root }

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
                visible: root.readFailed && root.showReadFailed
                anchors.horizontalCenter: parent.horizontalCenter
                y: columnHeader.height + 24
                width: Math.min(420, parent.width - 28)
                labelSettings: root.vmSettings
                retryCommand: root.retryCommand
            }

            B.ScrollBar {
                id: verticalBar
                objectName: "VerticalScrollBar"
                // No bar over the empty text or a failed read.
                visible: sideways.visible && list.visible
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

    // A column's caption; a column the view model sorts by is a button that sorts it.
    component HeaderCell: Item {
        id: headerCell
        property string column: ""
        readonly property bool alignRight: root.rightAligned.indexOf(column) >= 0
        readonly property string captionKey: root.captionKeys[column] ?? ""
        readonly property string caption: captionKey !== "" && root.vmSettings ? root.vmSettings[captionKey] ?? "" : ""
        readonly property string glyphKey: root.sortGlyphs[column] ?? ""
        readonly property bool sorts: glyphKey !== "" && !!root.vm && root.vm.SortSetsCommand !== undefined
        readonly property string glyph: sorts ? root.vm[glyphKey] ?? "" : ""
        readonly property real rightPad: alignRight ? root.figurePad : 0
        objectName: sorts ? sortNames[column] : "HeaderCell"
        readonly property var sortNames: ({ orders: "SortOrders", candidateBasis: "SortCandidateBasis",
                                            entryBasis: "SortEntryBasis" })
        height: root.compact ? (parent ? parent.height : 0) : captionText.implicitHeight
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined

        Row {
            anchors.right: headerCell.alignRight ? parent.right : undefined
            anchors.rightMargin: headerCell.rightPad
            height: parent.height
            spacing: 3
            Text {
                id: captionText
                objectName: headerCell.sorts ? "SortCaption" : "HeaderText"
                property var styleClasses: headerCell.alignRight ? ["hdr", "hdrR"] : ["hdr"]
                readonly property real room: Math.max(0, headerCell.width - headerCell.rightPad
                                                      - (headerCell.sorts ? 3 + sortGlyph.width : 0))
                // A caption that breaks over lines takes its room: its natural width follows
                // its width.
                width: root.compact ? Math.min(implicitWidth, room) : room
                height: parent.height
                verticalAlignment: Text.AlignVCenter
                horizontalAlignment: headerCell.alignRight ? Text.AlignRight : Text.AlignLeft
                text: headerCell.caption
                textFormat: Text.PlainText
                font.family: ControlFonts.uiFamily
                font.pixelSize: 10
                font.weight: Font.DemiBold
                font.letterSpacing: 1
                color: headerCell.sorts && sortHover.hovered ? Theme.NorvTextBrush : Theme.NorvMutedBrush
                // The compact header has room for one line: a long caption ends in an ellipsis
                // there. The full header breaks it between words and grows, so none is cut,
                // unless a word alone is wider than the column: that ends in an ellipsis rather
                // than run into the next caption.
                readonly property bool breaks: !root.compact && wordProbe.implicitWidth <= room
                wrapMode: breaks ? Text.WordWrap : Text.NoWrap
                elide: breaks ? Text.ElideNone : Text.ElideRight
                // The caption's widest word: one word a line, never shown.
                Text {
                    id: wordProbe
                    visible: false
                    text: captionText.text.split(" ").join("\n")
                    textFormat: Text.PlainText
                    font: captionText.font
                }
            }
            // The sort indicator keeps its 8 pixels while empty, so the caption stands still.
            Text {
                id: sortGlyph
                objectName: "SortGlyph"
                visible: headerCell.sorts
                width: visible ? Math.max(8, implicitWidth) : 0
                height: parent.height
                verticalAlignment: Text.AlignVCenter
                text: headerCell.glyph
                textFormat: Text.PlainText
                font.family: ControlFonts.uiFamily
                font.pixelSize: 10
                font.weight: Font.DemiBold
                color: captionText.color
            }
        }
        HoverHandler {
            id: sortHover
            enabled: headerCell.sorts
            cursorShape: Qt.PointingHandCursor
        }
        TapHandler {
            enabled: headerCell.sorts
            onTapped: root.run(root.vm.SortSetsCommand, headerCell.column)
        }
    }

    component FilterPill: NorvButton {
        id: pill
        property string caption: ""
        property string filter: ""
        property bool on: false

        styleClasses: on ? ["filtPill", "filtPillOn"] : ["filtPill"]
        command: root.vm ? root.vm.SetStatusFilterCommand ?? null : null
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
}
