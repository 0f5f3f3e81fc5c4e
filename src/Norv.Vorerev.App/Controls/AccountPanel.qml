import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// The selected account of the Home screen: identity header with connect/disconnect and remove,
// seven figures and the equity curve. Every text is the account row's own; the panel formats
// nothing. Its ten labels come from the view model's settings object, or the fallback one.
NorvBorder {
    id: root

    property var viewModel: null

    readonly property var panelSettings: labels.settings
    readonly property string disconnectLabel: panelSettings.AccountActionDisconnect
    readonly property string connectLabel: panelSettings.AccountActionConnect
    readonly property string removeLabel: panelSettings.AccountActionRemove
    readonly property string connectionLabel: panelSettings.StatLabelConnection
    readonly property string balanceLabel: panelSettings.StatLabelBalance
    readonly property string equityLabel: panelSettings.StatLabelEquity
    readonly property string floatingPnlLabel: panelSettings.StatLabelFloatingPnl
    readonly property string marginLabel: panelSettings.StatLabelMargin
    readonly property string freeMarginLabel: panelSettings.StatLabelFreeMargin
    readonly property string marginLevelLabel: panelSettings.StatLabelMarginLevel

    // A view model of another kind counts as unset.
    readonly property var account: viewModel && viewModel.HasSelectedAccount === true
                                   && viewModel.SelectedAccount ? viewModel.SelectedAccount : null

    LabelSource {
        id: labels
        viewModel: root.viewModel
    }

    // The height below which the equity curve would run under what follows the panel.
    readonly property real minimumContentHeight: content.visible
        ? header.implicitHeight + 28 + strip.height + 2 + equityCurve.Layout.minimumHeight + 2 : 120

    styleClasses: ["surface"]
    implicitWidth: 720
    implicitHeight: content.visible ? content.implicitHeight + 2 : 120

    ColumnLayout {
        id: content
        objectName: "AccountContent"
        anchors.fill: parent
        spacing: 0
        visible: root.account !== null

        // 1. Identity header: the actions beside the identity while both fit, else under it.
        // The name, account number and broker line wrap; none of them is cut.
        GridLayout {
            id: header
            objectName: "IdentityHeader"
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            Layout.topMargin: 14
            Layout.bottomMargin: 14
            columnSpacing: 24
            rowSpacing: 10
            columns: identity.naturalWidth + columnSpacing + actions.implicitWidth <= width ? 2 : 1

            Row {
                id: identity
                objectName: "Identity"
                Layout.alignment: Qt.AlignVCenter
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Layout.preferredWidth: naturalWidth
                spacing: 12
                // Both lines side by side with the glyph, each on one line.
                readonly property real naturalWidth: 36 + spacing + Math.max(titleLine.naturalWidth, metaLine.naturalWidth)
                readonly property real textWidth: Math.max(0, width - 36 - spacing)

                BrokerGlyph {
                    objectName: "Glyph"
                    anchors.verticalCenter: parent.verticalCenter
                    diameter: 36
                    initial: root.account ? root.account.Initial : ""
                    tint: root.account ? root.account.ColorBrush : "#00000000"
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: identity.textWidth
                    spacing: 2

                    Flow {
                        id: titleLine
                        width: parent.width
                        spacing: 8
                        readonly property real naturalWidth: titleText.implicitWidth + spacing + accountNumber.implicitWidth
                        Text {
                            id: titleText
                            objectName: "Title"
                            text: root.account ? root.account.AccountPrimaryDisplay : ""
                            textFormat: Text.PlainText
                            font.family: ControlFonts.uiFamily
                            font.pixelSize: 18
                            font.weight: Font.Bold
                            color: Theme.NorvTextBrush
                        }
                        Text {
                            id: accountNumber
                            objectName: "AccountNumber"
                            // On the title's baseline while beside it.
                            topPadding: Math.max(0, titleText.baselineOffset - accountMetrics.ascent)
                            FontMetrics { id: accountMetrics; font: accountNumber.font }
                            text: root.account ? root.account.AccountIdDisplay : ""
                            textFormat: Text.PlainText
                            font.family: ControlFonts.monoFamily
                            font.pixelSize: 12
                            color: Theme.NorvMutedBrush
                        }
                    }
                    // Placed like words: a fact that does not fit starts a new line, and a
                    // "·" stands only between two facts on one line, so none starts a line and
                    // an empty fact leaves none behind.
                    Item {
                        id: metaLine
                        objectName: "MetaLine"
                        width: parent.width
                        height: placement.height
                        readonly property real spacing: 8
                        readonly property var facts: [platformBadge, brokerText, leverageFact, stateFact]
                        // Whether a "·" goes before the fact when another precedes it on its line.
                        readonly property var separated: [false, false, true, true]
                        readonly property real lineHeight: Math.max(platformBadge.height, brokerText.implicitHeight,
                                                                    leverageFact.implicitHeight, stateFact.height)
                        readonly property real separatorWidth: separatorMetrics.advanceWidth
                        readonly property real naturalWidth: {
                            let total = 0
                            let any = false
                            for (let i = 0; i < facts.length; ++i) {
                                if (!facts[i].shown)
                                    continue
                                if (any)
                                    total += spacing + (separated[i] ? separatorWidth + spacing : 0)
                                total += facts[i].width
                                any = true
                            }
                            return total
                        }
                        // Per fact its x and line, and the x of the "·" before it (-1: none).
                        readonly property var placement: {
                            const xs = []
                            const lines = []
                            const dots = []
                            let x = 0
                            let line = 0
                            let any = false
                            for (let i = 0; i < facts.length; ++i) {
                                const fact = facts[i]
                                if (!fact.shown) {
                                    xs.push(0)
                                    lines.push(line)
                                    dots.push(-1)
                                    continue
                                }
                                const gap = spacing + (separated[i] ? separatorWidth + spacing : 0)
                                if (any && x + gap + fact.width > width) {
                                    x = 0
                                    ++line
                                    any = false
                                }
                                dots.push(any && separated[i] ? x + spacing : -1)
                                if (any)
                                    x += gap
                                xs.push(x)
                                lines.push(line)
                                x += fact.width
                                any = true
                            }
                            return { xs: xs, lines: lines, dots: dots, height: (line + 1) * lineHeight + line * 2 }
                        }
                        function lineY(i, itemHeight) {
                            return placement.lines[i] * (lineHeight + 2) + (lineHeight - itemHeight) / 2
                        }

                        TextMetrics { id: separatorMetrics; font.pixelSize: 11; text: "·" }
                        Rectangle {
                            id: platformBadge
                            objectName: "PlatformBadge"
                            readonly property bool shown: platformText.text !== ""
                            visible: shown
                            x: metaLine.placement.xs[0]
                            y: metaLine.lineY(0, height)
                            radius: 3
                            color: Theme.NorvTextBrush
                            width: platformText.implicitWidth + 12
                            height: platformText.implicitHeight + 2
                            Text {
                                id: platformText
                                objectName: "PlatformText"
                                anchors.centerIn: parent
                                text: root.account ? root.account.Platform : ""
                                textFormat: Text.PlainText
                                font.family: ControlFonts.uiFamily
                                font.pixelSize: 9
                                font.weight: Font.Bold
                                font.letterSpacing: 0.6
                                color: Theme.NorvPrimaryFgBrush
                            }
                        }
                        Text {
                            id: brokerText
                            objectName: "Broker"
                            readonly property bool shown: text !== ""
                            visible: shown
                            x: metaLine.placement.xs[1]
                            y: metaLine.lineY(1, height)
                            text: root.account ? root.account.Broker : ""
                            textFormat: Text.PlainText
                            font.family: ControlFonts.uiFamily
                            font.pixelSize: 11
                            color: Theme.NorvMutedBrush
                        }
                        Text {
                            objectName: "MetaSeparator"
                            visible: metaLine.facts[2].shown && metaLine.placement.dots[2] >= 0
                            x: metaLine.placement.dots[2]
                            y: metaLine.lineY(2, height)
                            text: "·"
                            font.pixelSize: 11
                            color: Theme.NorvMuted2Brush
                        }
                        Text {
                            id: leverageFact
                            objectName: "Leverage"
                            readonly property bool shown: text !== ""
                            visible: shown
                            x: metaLine.placement.xs[2]
                            y: metaLine.lineY(2, height)
                            text: root.account ? root.account.LeverageDisplay : ""
                            textFormat: Text.PlainText
                            font.family: ControlFonts.uiFamily
                            font.pixelSize: 11
                            color: Theme.NorvMutedBrush
                        }
                        Text {
                            objectName: "MetaSeparator"
                            visible: metaLine.facts[3].shown && metaLine.placement.dots[3] >= 0
                            x: metaLine.placement.dots[3]
                            y: metaLine.lineY(3, height)
                            text: "·"
                            font.pixelSize: 11
                            color: Theme.NorvMuted2Brush
                        }
                        Row {
                            id: stateFact
                            objectName: "State"
                            readonly property bool shown: stateText.text !== ""
                            visible: shown
                            x: metaLine.placement.xs[3]
                            y: metaLine.lineY(3, height)
                            spacing: 6
                            Rectangle {
                                objectName: "StateDot"
                                anchors.verticalCenter: parent.verticalCenter
                                width: 7
                                height: 7
                                radius: 3.5
                                color: ConnStateColors.forState(root.account ? root.account.Conn : -1)
                            }
                            Text {
                                id: stateText
                                objectName: "StateText"
                                anchors.verticalCenter: parent.verticalCenter
                                text: root.account ? root.account.ConnText : ""
                                textFormat: Text.PlainText
                                font.family: ControlFonts.uiFamily
                                font.pixelSize: 11
                                font.weight: Font.DemiBold
                                color: ConnStateColors.forState(root.account ? root.account.Conn : -1)
                            }
                        }
                    }
                }
            }

            Row {
                id: actions
                Layout.alignment: Qt.AlignVCenter
                spacing: 6

                AccountActionButton {
                    objectName: "ToggleButton"
                    command: root.account ? root.account.ToggleConnectionCommand : null
                    connected: root.account ? root.account.IsConnected === true : false
                    iconName: connected ? "LinkOff" : "LinkPlus"
                    label: connected ? root.disconnectLabel : root.connectLabel
                }
                AccountActionButton {
                    objectName: "RemoveButton"
                    danger: true
                    command: root.account ? root.account.RemoveAccountCommand : null
                    iconName: "TrashCanOutline"
                    label: root.removeLabel
                }
            }
        }

        // 2. Figure strip: seven equal columns where each value fits whole, else as many
        // columns as fit, in balanced rows. Values are never cut; labels wrap.
        Rectangle {
            objectName: "FigureStrip"
            Layout.fillWidth: true
            implicitHeight: strip.height + 2
            color: "transparent"

            Rectangle { anchors.top: parent.top; width: parent.width; height: 1; color: Theme.NorvBorderBrush }
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.NorvBorderBrush }

            Grid {
                id: strip
                objectName: "FigureGrid"
                y: 1
                width: parent.width
                readonly property int count: 7
                readonly property real widestValue: Math.max(connectionCell.valueWidth, balanceCell.valueWidth,
                    equityCell.valueWidth, floatingCell.valueWidth, marginCell.valueWidth,
                    freeMarginCell.valueWidth, marginLevelCell.valueWidth)
                // The narrowest column that still shows every value whole.
                readonly property real minimumCellWidth: widestValue + 24
                readonly property int fitting: Math.max(1, Math.min(count, Math.floor(width / minimumCellWidth)))
                readonly property int rowCount: Math.ceil(count / fitting)
                columns: Math.ceil(count / rowCount)
                readonly property real cellWidth: width / columns
                readonly property real cellHeight: Math.max(connectionCell.contentHeight, balanceCell.contentHeight,
                    equityCell.contentHeight, floatingCell.contentHeight, marginCell.contentHeight,
                    freeMarginCell.contentHeight, marginLevelCell.contentHeight)
                // A figure not read is neutral.
                readonly property color upDown: ConnStateColors.forTone(!root.account ? 0
                    : root.account.FloatingTone !== undefined ? root.account.FloatingTone
                    : root.account.FloatingIsUp === true ? 1 : 2)
                readonly property color stateColour: ConnStateColors.forState(root.account ? root.account.Conn : -1)

                AccountStatCell {
                    id: connectionCell
                    objectName: "ConnectionCell"
                    index: 0
                    label: root.connectionLabel
                    value: root.account ? root.account.ConnectionStatText : ""
                    valueColor: strip.stateColour
                    toned: true
                }
                AccountStatCell {
                    id: balanceCell
                    objectName: "BalanceCell"
                    index: 1
                    label: root.balanceLabel
                    value: root.account ? root.account.BalanceFull : ""
                }
                AccountStatCell {
                    id: equityCell
                    objectName: "EquityCell"
                    index: 2
                    label: root.equityLabel
                    value: root.account ? root.account.EquityFull : ""
                }
                AccountStatCell {
                    id: floatingCell
                    objectName: "FloatingPnlCell"
                    index: 3
                    label: root.floatingPnlLabel
                    value: root.account ? root.account.FloatingPnlText : ""
                    delta: root.account ? root.account.FloatingPctText : ""
                    valueColor: strip.upDown
                    toned: true
                }
                AccountStatCell {
                    id: marginCell
                    objectName: "MarginCell"
                    index: 4
                    label: root.marginLabel
                    value: root.account ? root.account.MarginFull : ""
                }
                AccountStatCell {
                    id: freeMarginCell
                    objectName: "FreeMarginCell"
                    index: 5
                    label: root.freeMarginLabel
                    value: root.account ? root.account.FreeMarginFull : ""
                }
                AccountStatCell {
                    id: marginLevelCell
                    objectName: "MarginLevelCell"
                    index: 6
                    label: root.marginLevelLabel
                    value: root.account ? root.account.MarginLevelText : ""
                }
            }
        }

        // 3. Equity curve.
        EquityCurve {
            id: equityCurve
            objectName: "EquityCurve"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: 200
            // A narrow window stacks the header and figures; the curve gives up height rather
            // than run under the panels below.
            Layout.minimumHeight: 96
            account: root.account
            settings: root.panelSettings
        }
    }

    // The figure strip's cell: caption, value and an optional delta. The value and delta keep
    // their whole text (the strip makes room); the caption wraps.
    component AccountStatCell: Item {
        id: cell
        property int index: 0
        property string label: ""
        property string value: ""
        property string delta: ""
        property color valueColor: Theme.NorvTextBrush
        property bool toned: false
        readonly property int column: index % strip.columns
        readonly property bool lastInRow: column === strip.columns - 1 || index === strip.count - 1
        // What the value and its delta take on one line.
        readonly property real valueWidth: valueText.implicitWidth + (deltaText.visible ? deltaText.implicitWidth + 4 : 0)
        readonly property real contentHeight: cellColumn.implicitHeight + 16

        width: strip.cellWidth
        height: strip.cellHeight

        Rectangle {
            visible: !cell.lastInRow
            anchors.right: parent.right
            width: 1
            height: parent.height
            color: Theme.NorvBorderBrush
        }
        Rectangle {
            visible: cell.index >= strip.columns
            anchors.top: parent.top
            width: parent.width
            height: 1
            color: Theme.NorvBorderBrush
        }
        Column {
            id: cellColumn
            x: 12
            y: 8
            width: parent.width - 24
            spacing: 2
            Text {
                objectName: "Label"
                width: parent.width
                text: cell.label
                textFormat: Text.PlainText
                font.family: ControlFonts.uiFamily
                font.pixelSize: 9
                font.weight: Font.Bold
                font.letterSpacing: 0.7
                color: Theme.NorvMutedBrush
                wrapMode: Text.Wrap
            }
            Row {
                spacing: 4
                Text {
                    id: valueText
                    objectName: "Value"
                    text: cell.value
                    textFormat: Text.PlainText
                    font.family: ControlFonts.monoFamily
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: cell.toned ? cell.valueColor : Theme.NorvTextBrush
                }
                Text {
                    id: deltaText
                    objectName: "Delta"
                    visible: cell.delta !== ""
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 1
                    text: cell.delta
                    textFormat: Text.PlainText
                    font.family: ControlFonts.monoFamily
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    color: cell.valueColor
                }
            }
        }
    }

    // A header action: glyph and caption; hover fills it, and the danger kind turns red.
    component AccountActionButton: NorvButton {
        id: action
        property bool danger: false
        property bool connected: false
        property string iconName: ""
        property string label: ""
        readonly property bool dangerHover: danger && isPointerOver

        styleClasses: danger ? ["acctCtrl", "acctCtrlDanger"] : ["acctCtrl"]
        backgroundColor: "transparent"
        borderBrush: "transparent"
        presenterBackground: dangerHover ? Theme.NorvDangerSoftBrush
                             : isPointerOver ? Theme.NorvControlBgBrush : "transparent"
        presenterBorderBrush: dangerHover ? Theme.NorvDangerBrush
                              : isPointerOver ? Theme.NorvBorderBrush : "transparent"
        foreground: dangerHover ? Theme.NorvDangerBrush : Theme.NorvTextBrush
        borderThickness: ({ left: 1, top: 1, right: 1, bottom: 1 })
        cornerRadius: ({ topLeft: 6, topRight: 6, bottomRight: 6, bottomLeft: 6, uniform: true })
        fontSize: 12
        fontWeight: Font.Medium
        leftPadding: 10
        rightPadding: 10
        topPadding: 0
        bottomPadding: 0
        implicitHeight: 28

        contentItem: Row {
            spacing: 6
            Glyph {
                objectName: "Icon"
                anchors.verticalCenter: parent.verticalCenter
                name: action.iconName
                size: 12
                color: action.foreground
            }
            Text {
                objectName: "Caption"
                anchors.verticalCenter: parent.verticalCenter
                text: action.label
                textFormat: Text.PlainText
                font.family: ControlFonts.uiFamily
                font.pixelSize: 12
                font.weight: Font.Medium
                color: action.foreground
            }
        }
    }
}
