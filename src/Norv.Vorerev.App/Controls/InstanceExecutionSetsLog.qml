import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// The execution sets of one instance: a header with the set and order counts, then either a
// short empty state or a table of sets (id, time, symbols, accounts, orders, latency, P/L,
// status) under its column captions. A press on a set row runs the view model's
// ToggleInstanceExecutionSetCommand with that row, which expands it to its order legs or
// collapses it; expansion is the row's own, so a reload (new rows) collapses them all. One
// column geometry places the captions and every row, so their cells cannot drift apart. The
// id column is never narrower than an engine's set id, and the table scrolls sideways where
// the panel is narrower than that. The list builds delegates only for the rows it shows. Everything is the view model's
// (`viewModel`, the instance screen's); a view model of another kind leaves the log empty and
// its rows inert.
Item {
    id: root

    property var viewModel: null

    readonly property var vm: viewModel && viewModel.InstanceExecutionSets !== undefined
                              && viewModel.ToggleInstanceExecutionSetCommand !== undefined ? viewModel : null
    readonly property var labelSettings: labels.settings
    readonly property var toggleCommand: vm ? vm.ToggleInstanceExecutionSetCommand : null
    readonly property bool hasSets: vm ? vm.HasInstanceExecutionSets === true : false
    readonly property bool readFailed: vm ? vm.LedgerReadFailed === true : false
    readonly property bool hasNoSets: vm ? vm.HasNoInstanceExecutionSets === true : false
    readonly property real inset: 14
    readonly property real legRowHeight: 30 + 2 * 8 + 1
    // The widest set id the engine writes (instance id, "-set-", the set's number), in the
    // id column's font.
    readonly property real minimumIdWidth: Math.ceil(idMetrics.advanceWidth) + 2
    readonly property real minimumBodyWidth: 2 * inset + columns.fixedSum + 8 * columns.spacing + minimumIdWidth

    implicitWidth: 960
    implicitHeight: 420

    LabelSource {
        id: labels
        viewModel: root.vm
    }

    TextMetrics {
        id: idMetrics
        font.family: ControlFonts.monoFamily
        font.pixelSize: 12
        font.weight: Font.DemiBold
        text: "SI-000000-0000-set-0000"
    }

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }
    function toggle(row) {
        if (root.toggleCommand && root.toggleCommand.CanExecute(row))
            root.toggleCommand.Execute(row)
    }

    // The nine columns of the captions and the set rows: fixed widths and one that takes what
    // is left, 8 apart, inside 14 on either side. Narrow enough that the whole row, status
    // included, fits the ended instance's column in the default 1280 window.
    QtObject {
        id: columns
        objectName: "ColumnGeometry"
        property real width: Math.max(0, list.width - 2 * root.inset)
        readonly property var fixed: [24, -1, 88, 90, 116, 56, 72, 88, 96]
        readonly property real fixedSum: fixed.reduce(function(sum, w) { return w < 0 ? sum : sum + w }, 0)
        readonly property real spacing: 8
        readonly property real star: Math.max(0, width - fixedSum - 8 * spacing)
        readonly property var widths: fixed.map(function(w) { return w < 0 ? star : w })
        readonly property var xs: {
            const out = []
            let x = 0
            for (let i = 0; i < widths.length; ++i) {
                out.push(x)
                x += widths[i] + spacing
            }
            return out
        }
    }
    // The seven columns of a leg row.
    QtObject {
        id: legColumns
        // The legs panel's 14 insets, the box's border and the leg row's 10 insets.
        property real width: Math.max(0, list.width - 2 * 14 - 2 - 2 * 10)
        // The last column holds the leg's P/L and its status badge side by side: 150 keeps a
        // "+$31.20" and a "filled" badge clear of the fill latency (108 ran them together).
        readonly property var fixed: [54, -1, 120, 140, 116, 70, 150]
        readonly property real spacing: 10
        readonly property real star: Math.max(0, width - 650 - 6 * spacing)
        readonly property var widths: fixed.map(function(w) { return w < 0 ? star : w })
        readonly property var xs: {
            const out = []
            let x = 0
            for (let i = 0; i < widths.length; ++i) {
                out.push(x)
                x += widths[i] + spacing
            }
            return out
        }
    }

    component Cell: Item {
        property int column: 0
        x: columns.xs[column]
        width: columns.widths[column]
        height: parent ? parent.height : 0
    }
    component LegCell: Item {
        property int column: 0
        x: legColumns.xs[column]
        width: legColumns.widths[column]
        height: parent ? parent.height : 0
    }
    component MonoText: Text {
        textFormat: Text.PlainText
        font.family: ControlFonts.monoFamily
        color: Theme.NorvTextBrush
    }
    component Caption: Text {
        property int column: 0
        property bool alignRight: false
        readonly property var styleClasses: alignRight ? ["ixExecHdr", "ixExecHdrR"] : ["ixExecHdr"]
        objectName: "ColumnCaption"
        x: columns.xs[column]
        width: columns.widths[column]
        height: parent ? parent.height : 0
        horizontalAlignment: alignRight ? Text.AlignRight : Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        textFormat: Text.PlainText
        font.family: ControlFonts.uiFamily
        font.pixelSize: 10
        font.weight: Font.DemiBold
        font.letterSpacing: 1
        color: Theme.NorvMutedBrush
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            objectName: "Header"
            Layout.fillWidth: true
            implicitHeight: headerRow.implicitHeight + 2 * 12

            RowLayout {
                id: headerRow
                x: 14
                y: 12
                width: parent.width - 2 * 14
                spacing: 8
                Text {
                    objectName: "Title"
                    Layout.alignment: Qt.AlignVCenter
                    text: root.labelSettings.ExecLogTabSets
                    textFormat: Text.PlainText
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 13
                    font.weight: Font.Bold
                    color: Theme.NorvTextBrush
                }
                Pill {
                    objectName: "SetsPill"
                    Layout.alignment: Qt.AlignVCenter
                    text: root.vm ? root.textOf(root.vm.InstanceExecutionSetsCountText) : ""
                }
                Pill {
                    objectName: "OrdersPill"
                    Layout.alignment: Qt.AlignVCenter
                    text: root.vm ? root.textOf(root.vm.InstanceExecutionOrdersCountText) : ""
                }
                Item { Layout.fillWidth: true }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Theme.NorvBorderBrush
            }
        }

        Item {
            objectName: "Body"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 0

            // A failed read says so in the list's place, with Retry.
            LedgerReadFailed {
                objectName: "ReadFailed"
                visible: root.readFailed
                anchors.horizontalCenter: parent.horizontalCenter
                y: 34
                width: Math.min(420, parent.width - 28)
                labelSettings: root.labelSettings
                retryCommand: root.vm ? root.vm.RetryLedgerReadCommand : null
            }
            Column {
                objectName: "EmptyState"
                visible: root.hasNoSets
                anchors.horizontalCenter: parent.horizontalCenter
                y: 34
                width: Math.min(280, parent.width)
                spacing: 6
                Text {
                    objectName: "EmptyTitle"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: root.labelSettings.PsrEmptyTitle
                    textFormat: Text.PlainText
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 12
                    color: Theme.NorvInk2Brush
                }
                Text {
                    objectName: "EmptyHint"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: root.labelSettings.PsrEmptyHint
                    textFormat: Text.PlainText
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 11
                    color: Theme.NorvMutedBrush
                }
            }

            // Sideways over the column captions and the rows together.
            Flickable {
                id: sideways
                objectName: "HorizontalScroller"
                visible: root.hasSets
                anchors.fill: parent
                contentWidth: Math.max(width, root.minimumBodyWidth)
                contentHeight: height
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                interactive: contentWidth > width
                clip: true
                // Shown for as long as columns lie beyond the panel, so the panel says it scrolls.
                B.ScrollBar.horizontal: B.ScrollBar {
                    objectName: "HorizontalScrollBar"
                    policy: sideways.contentWidth > sideways.width ? B.ScrollBar.AlwaysOn : B.ScrollBar.AsNeeded
                }

                ListView {
                    id: list
                    objectName: "SetList"
                    visible: root.hasSets
                    width: sideways.contentWidth
                    height: sideways.height
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    flickableDirection: Flickable.VerticalFlick
                    model: root.vm ? root.vm.InstanceExecutionSets : null
                    cacheBuffer: Math.max(0, Math.round(height / 2))
                    B.ScrollBar.vertical: verticalBar
                    header: Rectangle {
                        objectName: "ColumnHeader"
                        width: ListView.view ? ListView.view.width : 0
                        height: 33
                        color: Theme.NorvAppBgBrush
                        Item {
                            objectName: "ColumnHeaderGrid"
                            x: root.inset
                            width: columns.width
                            height: 32
                            Caption { column: 1; text: root.labelSettings.ExecLogColSetId }
                            Caption { column: 2; text: root.labelSettings.ExecLogColCreated }
                            Caption { column: 3; text: root.labelSettings.ExecLogColSymbol }
                            Caption { column: 4; text: root.labelSettings.ExecLogColAccounts }
                            Caption { column: 5; alignRight: true; text: root.labelSettings.ExecLogColOrders }
                            Caption { column: 6; alignRight: true; text: root.labelSettings.ExecLogColLatency }
                            Caption { column: 7; alignRight: true; text: root.labelSettings.ExecLogColRealizedPnl }
                            Caption { column: 8; text: root.labelSettings.ExecLogColStatus }
                        }
                        Rectangle {
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 1
                            color: Theme.NorvBorderBrush
                        }
                    }
                    delegate: SetRow {}
                }
            }
            B.ScrollBar {
                id: verticalBar
                objectName: "VerticalScrollBar"
                visible: root.hasSets
                anchors.right: parent.right
                height: parent.height
                orientation: Qt.Vertical
                // Shown whenever the content is taller: a hidden bar tells no one there is more.
                policy: size < 1.0 ? B.ScrollBar.AlwaysOn : B.ScrollBar.AsNeeded
            }
        }
    }

    // Heights are worked out here rather than by positioners, so the list places a row at its
    // final height as soon as it makes it.
    component SetRow: Item {
        id: setRow
        required property var row
        readonly property bool expanded: row ? row.IsExpanded === true : false
        readonly property var legList: row && row.Legs ? row.Legs : []

        objectName: "SetRow"
        width: ListView.view ? ListView.view.width : 0
        height: rowButton.height + legsPanel.height

        Item {
            id: rowButton
            objectName: "SetRowButton"
            readonly property var styleClasses: setRow.expanded ? ["ixExecRow", "expanded"] : ["ixExecRow"]
            width: parent.width
            height: 30 + 2 * 10 + 1

            Rectangle {
                objectName: "SetRowBackground"
                anchors.fill: parent
                anchors.bottomMargin: 1
                color: rowHover.hovered ? Theme.NorvControlBgBrush : "#00ffffff"
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Theme.NorvBorderBrush
            }
            HoverHandler {
                id: rowHover
                cursorShape: Qt.PointingHandCursor
            }
            TapHandler { onTapped: root.toggle(setRow.row) }

            Item {
                id: cells
                objectName: "SetRowGrid"
                x: root.inset
                y: 10
                width: columns.width
                height: parent.height - 2 * 10 - 1

                Cell {
                    column: 0
                    Text {
                        objectName: "Chevron"
                        readonly property var styleClasses: setRow.expanded ? ["chevOpen"] : []
                        anchors.centerIn: parent
                        text: "▶"
                        textFormat: Text.PlainText
                        font.family: ControlFonts.uiFamily
                        font.pixelSize: 10
                        color: Theme.NorvMuted2Brush
                        rotation: setRow.expanded ? 90 : 0
                    }
                }
                Cell {
                    objectName: "IdCell"
                    column: 1
                    MonoText {
                        objectName: "IdText"
                        width: parent.width
                        anchors.verticalCenter: parent.verticalCenter
                        elide: Text.ElideRight
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        text: setRow.row ? root.textOf(setRow.row.Id) : ""
                    }
                }
                Cell {
                    objectName: "CreatedCell"
                    column: 2
                    Column {
                        width: parent.width
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 1
                        MonoText {
                            objectName: "TimeText"
                            width: parent.width
                            elide: Text.ElideRight
                            font.pixelSize: 11
                            text: setRow.row ? root.textOf(setRow.row.TimeText) : ""
                        }
                        Text {
                            objectName: "DateText"
                            width: parent.width
                            elide: Text.ElideRight
                            text: setRow.row ? root.textOf(setRow.row.DateText) : ""
                            textFormat: Text.PlainText
                            font.family: ControlFonts.uiFamily
                            font.pixelSize: 10
                            color: Theme.NorvMutedBrush
                        }
                    }
                }
                Cell {
                    objectName: "SymbolCell"
                    column: 3
                    MonoText {
                        objectName: "SymbolsText"
                        width: parent.width
                        anchors.verticalCenter: parent.verticalCenter
                        elide: Text.ElideRight
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        text: setRow.row ? root.textOf(setRow.row.SymbolsText) : ""
                    }
                }
                Cell {
                    objectName: "AccountsCell"
                    column: 4
                    clip: true
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        Row {
                            objectName: "Avatars"
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: -4
                            Repeater {
                                model: setRow.row && setRow.row.Accounts ? setRow.row.Accounts : []
                                delegate: Rectangle {
                                    id: avatar
                                    required property var modelData
                                    objectName: "Avatar"
                                    width: 18
                                    height: 18
                                    radius: 4
                                    color: avatar.modelData.ColorBrush ? avatar.modelData.ColorBrush : "transparent"
                                    border.width: 2
                                    border.color: Theme.NorvPanelBgBrush
                                    B.ToolTip.text: root.textOf(avatar.modelData.AccountPrimaryDisplay)
                                    B.ToolTip.visible: avatarHover.hovered && B.ToolTip.text !== ""
                                    B.ToolTip.delay: 500
                                    HoverHandler { id: avatarHover }
                                    Text {
                                        objectName: "AvatarInitial"
                                        anchors.centerIn: parent
                                        text: root.textOf(avatar.modelData.Initial)
                                        textFormat: Text.PlainText
                                        font.family: ControlFonts.uiFamily
                                        font.pixelSize: 9
                                        font.weight: Font.ExtraBold
                                        color: "#ffffffff"
                                    }
                                }
                            }
                        }
                        MonoText {
                            objectName: "AccountCountText"
                            anchors.verticalCenter: parent.verticalCenter
                            font.pixelSize: 10
                            color: Theme.NorvMutedBrush
                            text: setRow.row ? root.textOf(setRow.row.AccountCountLabel) : ""
                        }
                    }
                }
                Cell {
                    objectName: "OrdersCell"
                    column: 5
                    MonoText {
                        objectName: "OrderCountText"
                        width: parent.width
                        anchors.verticalCenter: parent.verticalCenter
                        horizontalAlignment: Text.AlignRight
                        font.pixelSize: 12
                        text: setRow.row ? root.textOf(setRow.row.OrderCountText) : ""
                    }
                }
                Cell {
                    objectName: "LatencyCell"
                    column: 6
                    MonoText {
                        objectName: "LatencyText"
                        width: parent.width
                        anchors.verticalCenter: parent.verticalCenter
                        horizontalAlignment: Text.AlignRight
                        font.pixelSize: 12
                        color: Theme.NorvMutedBrush
                        text: setRow.row ? root.textOf(setRow.row.LatencyText) : ""
                    }
                }
                Cell {
                    objectName: "PnlCell"
                    column: 7
                    MonoText {
                        objectName: "PnlText"
                        readonly property bool positive: setRow.row ? setRow.row.PnlIsPositive === true : false
                        readonly property bool negative: setRow.row ? setRow.row.PnlIsNegative === true : false
                        readonly property var styleClasses: (positive ? ["pnlPos"] : []).concat(negative ? ["pnlNeg"] : [])
                        width: parent.width
                        anchors.verticalCenter: parent.verticalCenter
                        horizontalAlignment: Text.AlignRight
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: negative ? Theme.NorvDangerBrush : positive ? Theme.NorvAccentBrush : Theme.NorvTextBrush
                        text: setRow.row ? root.textOf(setRow.row.PnlText) : ""
                    }
                }
                Cell {
                    objectName: "StatusCell"
                    column: 8
                    BadgePill {
                        objectName: "StatusBadge"
                        anchors.verticalCenter: parent.verticalCenter
                        text: setRow.row ? root.textOf(setRow.row.StatusText) : ""
                        kind: setRow.row ? setRow.row.StatusKind : 0
                    }
                }
            }
        }

        Rectangle {
            id: legsPanel
            objectName: "LegsPanel"
            visible: setRow.expanded
            y: rowButton.height
            width: parent.width
            height: visible ? 12 + legsCaption.implicitHeight + 8 + legsBox.height + 12 + 1 : 0
            color: Theme.NorvBgDeepBrush

            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Theme.NorvBorderBrush
            }
            Column {
                id: legsStack
                x: 14
                y: 12
                width: parent.width - 2 * 14
                spacing: 8
                Text {
                    id: legsCaption
                    objectName: "LegsCaption"
                    readonly property var styleClasses: ["ixExecDetailH"]
                    text: setRow.row ? root.textOf(setRow.row.LegsHeaderText) : ""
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
                    width: parent.width
                    height: legRepeater.count * root.legRowHeight + 2
                    radius: 6
                    color: Theme.NorvPanelBgBrush
                    border.width: 1
                    border.color: Theme.NorvBorderBrush
                    Column {
                        id: legRows
                        x: 1
                        y: 1
                        width: parent.width - 2
                        Repeater {
                            id: legRepeater
                            model: setRow.expanded ? setRow.legList : []
                            delegate: LegRow {}
                        }
                    }
                }
            }
        }
    }

    component LegRow: Item {
        id: legRow
        required property var modelData
        readonly property var leg: modelData
        // A row may outlive its leg for a moment while the list is replaced: every binding
        // checks the leg itself, so none reads a gone leg.
        readonly property string legClass: !leg ? "" : leg.IsLegA === true ? "legA" : leg.IsLegB === true ? "legB"
                                         : leg.IsLegC === true ? "legC" : ""

        objectName: "LegRow"
        width: parent ? parent.width : 0
        height: root.legRowHeight

        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.NorvBorderBrush
        }
        Item {
            objectName: "LegGrid"
            x: 10
            y: 8
            width: legColumns.width
            height: parent.height - 2 * 8 - 1

            LegCell {
                column: 0
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    Rectangle {
                        objectName: "RoleTag"
                        readonly property var styleClasses: legRow.legClass === ""
                                                            ? ["legRoleTag"] : ["legRoleTag", legRow.legClass]
                        anchors.verticalCenter: parent.verticalCenter
                        width: 20
                        height: 20
                        radius: 5
                        color: legRow.legClass === "legA" ? Theme.NorvAccentBrush
                             : legRow.legClass === "legB" ? Theme.NorvBlueBrush
                             : legRow.legClass === "legC" ? Theme.NorvAmberBrush : "transparent"
                        MonoText {
                            objectName: "RoleText"
                            anchors.centerIn: parent
                            font.pixelSize: 10
                            font.weight: Font.Black
                            color: "#ffffffff"
                            text: !legRow.leg ? "" : root.textOf(legRow.leg.RoleLabel)
                        }
                    }
                    Rectangle {
                        objectName: "LegAvatar"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 22
                        height: 22
                        radius: 5
                        color: !legRow.leg ? Theme.NorvTextBrush : legRow.leg.ColorBrush ? legRow.leg.ColorBrush : "transparent"
                        Text {
                            anchors.centerIn: parent
                            text: !legRow.leg ? "" : root.textOf(legRow.leg.Initial)
                            textFormat: Text.PlainText
                            font.family: ControlFonts.uiFamily
                            font.pixelSize: 10
                            font.weight: Font.ExtraBold
                            color: "#ffffffff"
                        }
                    }
                }
            }
            LegCell {
                column: 1
                clip: true
                Column {
                    width: parent.width
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 1
                    Text {
                        objectName: "AccountLine"
                        width: parent.width
                        elide: Text.ElideRight
                        text: !legRow.leg ? "" : root.textOf(legRow.leg.AccountPrimaryDisplay)
                        textFormat: Text.PlainText
                        font.family: ControlFonts.uiFamily
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        color: Theme.NorvTextBrush
                    }
                    MonoText {
                        objectName: "MetaLine"
                        width: parent.width
                        elide: Text.ElideRight
                        font.pixelSize: 10
                        color: Theme.NorvMutedBrush
                        text: !legRow.leg ? "" : root.textOf(legRow.leg.OrderMetaText)
                    }
                }
            }
            LegCell {
                column: 2
                MonoText {
                    objectName: "SideLotText"
                    readonly property var styleClasses: !legRow.leg ? [] : legRow.leg.SideIsBuy === true ? ["pnlPos"]
                                                        : legRow.leg.SideIsSell === true ? ["pnlNeg"] : []
                    width: parent.width
                    anchors.verticalCenter: parent.verticalCenter
                    elide: Text.ElideRight
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: !legRow.leg ? Theme.NorvTextBrush : legRow.leg.SideIsSell === true ? Theme.NorvDangerBrush
                         : legRow.leg.SideIsBuy === true ? Theme.NorvAccentBrush : Theme.NorvTextBrush
                    text: !legRow.leg ? "" : root.textOf(legRow.leg.SideLotText)
                }
            }
            LegCell {
                column: 3
                MonoText {
                    objectName: "SymbolPriceText"
                    width: parent.width
                    anchors.verticalCenter: parent.verticalCenter
                    elide: Text.ElideRight
                    font.pixelSize: 11
                    text: !legRow.leg ? "" : root.textOf(legRow.leg.Symbol) + "  @  " + root.textOf(legRow.leg.PxText)
                }
            }
            LegCell {
                column: 4
                MonoText {
                    objectName: "SlipText"
                    readonly property bool improvement: !legRow.leg ? false : legRow.leg.SlipIsImprovement === true
                    readonly property bool adverse: !legRow.leg ? false : legRow.leg.SlipIsAdverse === true
                    readonly property var styleClasses: (improvement ? ["pnlPos"] : []).concat(adverse ? ["pnlNeg"] : [])
                    width: parent.width
                    anchors.verticalCenter: parent.verticalCenter
                    horizontalAlignment: Text.AlignRight
                    elide: Text.ElideRight
                    font.pixelSize: 11
                    color: adverse ? Theme.NorvDangerBrush : improvement ? Theme.NorvAccentBrush : Theme.NorvMutedBrush
                    text: !legRow.leg ? "" : root.textOf(legRow.leg.SlipInlineText)
                }
            }
            LegCell {
                column: 5
                MonoText {
                    objectName: "FillText"
                    width: parent.width
                    anchors.verticalCenter: parent.verticalCenter
                    horizontalAlignment: Text.AlignRight
                    font.pixelSize: 11
                    color: Theme.NorvMutedBrush
                    text: !legRow.leg ? "" : root.textOf(legRow.leg.FillText)
                }
            }
            LegCell {
                column: 6
                Row {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    MonoText {
                        objectName: "LegPnlText"
                        readonly property bool positive: !legRow.leg ? false : legRow.leg.PnlIsPositive === true
                        readonly property bool negative: !legRow.leg ? false : legRow.leg.PnlIsNegative === true
                        readonly property var styleClasses: (positive ? ["pnlPos"] : []).concat(negative ? ["pnlNeg"] : [])
                        anchors.verticalCenter: parent.verticalCenter
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        color: negative ? Theme.NorvDangerBrush : positive ? Theme.NorvAccentBrush : Theme.NorvTextBrush
                        text: !legRow.leg ? "" : root.textOf(legRow.leg.PnlText)
                    }
                    BadgePill {
                        objectName: "LegStatusBadge"
                        anchors.verticalCenter: parent.verticalCenter
                        text: !legRow.leg ? "" : root.textOf(legRow.leg.StatusText)
                        kind: !legRow.leg ? 0 : legRow.leg.StatusKind
                    }
                }
            }
        }
    }
}
