import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// The strategy instances that have not ended, one card each: identity, symbol and state, six
// figures and the Detail, Pause or Resume, and Stop buttons. A button runs the view model's
// command with the card's instance id and is enabled while the command can run for that id;
// a disabled one is drawn at 0.45. With no active instance only the empty-state text shows.
NorvBorder {
    id: root

    property var viewModel: null

    // A view model of another kind counts as unset.
    readonly property var vm: viewModel && viewModel.ActiveStrategies !== undefined ? viewModel : null

    LabelSource {
        id: labels
        viewModel: root.vm
    }
    readonly property var settings: labels.settings
    readonly property string titleLabel: settings.StrConsTitle
    readonly property string emptyLabel: settings.StrConsEmpty
    readonly property string runtimeLabel: settings.StrConsRuntime
    readonly property string startedLabel: settings.StrConsStarted
    readonly property string setsFilledLabel: settings.StrConsSetsFilled
    readonly property string pnlLabel: settings.StrConsPnl
    readonly property string basisLabel: settings.StrConsBasis
    readonly property string brokersLabel: settings.StrConsBrokers
    readonly property string detailButtonLabel: settings.StrConsBtnDetail
    readonly property string pauseButtonLabel: settings.StrConsBtnPause
    readonly property string resumeButtonLabel: settings.StrConsBtnResume
    readonly property string stopButtonLabel: settings.StrConsBtnStop
    // Read again whenever the language changes, as the stop label does.
    readonly property string endButtonLabel: stopButtonLabel.length >= 0 ? settings.Translate("IxEndInstance") : ""

    readonly property bool hasActiveStrategies: vm ? vm.HasActiveStrategies === true : false

    styleClasses: ["surface"]
    implicitWidth: 360
    implicitHeight: 420

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PanelHeader {
            objectName: "ConsoleHeader"
            Layout.fillWidth: true
            title: root.titleLabel
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 0

            Item {
                objectName: "EmptyState"
                anchors.fill: parent
                visible: !root.hasActiveStrategies
                Text {
                    objectName: "EmptyText"
                    anchors.fill: parent
                    anchors.leftMargin: 14
                    anchors.rightMargin: 14
                    anchors.topMargin: 18
                    anchors.bottomMargin: 18
                    text: root.emptyLabel
                    textFormat: Text.PlainText
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 12
                    color: Theme.NorvMutedBrush
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }

            ListView {
                id: list
                objectName: "StrategyList"
                anchors.fill: parent
                visible: root.hasActiveStrategies
                clip: true
                leftMargin: 12
                rightMargin: 12
                topMargin: 10
                bottomMargin: 10
                spacing: 10
                boundsBehavior: Flickable.StopAtBounds
                model: root.vm ? root.vm.ActiveStrategies : null
                // Shown whenever the content is taller: a hidden bar tells no one there is more.
                B.ScrollBar.vertical: B.ScrollBar { policy: size < 1.0 ? B.ScrollBar.AlwaysOn : B.ScrollBar.AsNeeded }
                delegate: StrategyCard {
                    width: list.width - list.leftMargin - list.rightMargin
                }
            }
        }
    }

    // ---- The card of one instance

    component StrategyCard: Rectangle {
        id: card
        required property var row
        readonly property string instanceId: row ? row.Id : ""
        readonly property bool paused: row ? row.IsPaused === true : false
        // Parked, or a set left to the user: the card's Resume and End instead of pause and stop.
        readonly property bool parkedActions: row ? (row.OffersParkedResume === true || row.OffersEnd === true) : false

        objectName: "StrategyCard"
        implicitHeight: cardColumn.implicitHeight + 22
        height: implicitHeight
        radius: 8
        color: Theme.NorvControlBgBrush
        border.width: 1
        border.color: Theme.NorvBorderBrush

        Column {
            id: cardColumn
            x: 12
            y: 11
            width: parent.width - 24
            spacing: 9

            // Identity on the left; symbol and state on the right.
            RowLayout {
                width: parent.width
                spacing: 10

                Column {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    Layout.alignment: Qt.AlignTop
                    spacing: 2
                    Text {
                        objectName: "StrategyName"
                        width: parent.width
                        text: card.row ? card.row.StrategyDisplayName : ""
                        textFormat: Text.PlainText
                        font.family: ControlFonts.uiFamily
                        font.pixelSize: 15
                        font.weight: Font.Bold
                        color: Theme.NorvTextBrush
                        // The symbol and state beside it may leave little room: it breaks, never cut.
                        wrapMode: Text.Wrap
                    }
                    Text {
                        objectName: "InstanceId"
                        text: card.instanceId
                        textFormat: Text.PlainText
                        font.family: ControlFonts.monoFamily
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        color: Theme.NorvMutedBrush
                    }
                    Text {
                        objectName: "BrokerLine"
                        width: parent.width
                        visible: card.row ? card.row.HasBrokerLine === true : false
                        text: card.row ? card.row.BrokerLine : ""
                        textFormat: Text.PlainText
                        font.family: ControlFonts.uiFamily
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        color: Theme.NorvMutedBrush
                        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                    }
                }
                Row {
                    Layout.alignment: Qt.AlignTop
                    spacing: 6
                    Rectangle {
                        objectName: "SymbolPill"
                        anchors.verticalCenter: parent.verticalCenter
                        implicitWidth: symbolText.implicitWidth + 20
                        implicitHeight: symbolText.implicitHeight + 10
                        radius: 8
                        color: Theme.NorvWorkspaceBgBrush
                        border.width: 1
                        border.color: Theme.NorvBorderBrush
                        Text {
                            id: symbolText
                            objectName: "SymbolText"
                            anchors.centerIn: parent
                            text: card.row ? card.row.Symbol : ""
                            textFormat: Text.PlainText
                            font.family: ControlFonts.monoFamily
                            font.pixelSize: 12
                            font.weight: Font.Bold
                            color: Theme.NorvTextBrush
                        }
                    }
                    BadgePill {
                        objectName: "StateBadge"
                        anchors.verticalCenter: parent.verticalCenter
                        text: card.row ? card.row.StateText : ""
                        kind: card.row ? card.row.StateKind : 0
                    }
                }
            }

            // Six figures in two equal columns; made in the order of the design, placed by row
            // and column, so the left column reads Runtime, P/L, Basis. A row is as high as
            // its taller cell.
            Item {
                id: metrics
                objectName: "Metrics"
                readonly property real cellWidth: (width - 8) / 2
                readonly property var rowHeights: [
                    Math.max(34, runtimeCell.implicitHeight, startedCell.implicitHeight),
                    Math.max(34, pnlCell.implicitHeight, setsFilledCell.implicitHeight),
                    Math.max(34, basisCell.implicitHeight, legsCell.implicitHeight)]
                function rowY(row) {
                    let y = 0
                    for (let i = 0; i < row; ++i)
                        y += rowHeights[i] + 6
                    return y
                }
                width: parent.width
                height: rowHeights[0] + rowHeights[1] + rowHeights[2] + 2 * 6

                MetricCell {
                    id: runtimeCell
                    objectName: "RuntimeMetric"
                    gridRow: 0
                    gridColumn: 0
                    caption: root.runtimeLabel
                    value: card.row ? card.row.Runtime : ""
                }
                MetricCell {
                    id: startedCell
                    objectName: "StartedMetric"
                    gridRow: 0
                    gridColumn: 1
                    caption: root.startedLabel
                    value: card.row ? card.row.StartTimestamp : ""
                }
                MetricCell {
                    id: setsFilledCell
                    objectName: "SetsFilledMetric"
                    gridRow: 1
                    gridColumn: 1
                    caption: root.setsFilledLabel
                    value: card.row ? card.row.FilledText : ""
                }
                MetricCell {
                    id: pnlCell
                    objectName: "PnlMetric"
                    gridRow: 1
                    gridColumn: 0
                    caption: root.pnlLabel
                    value: card.row ? card.row.PnlText : ""
                    stale: card.row ? card.row.IsPnlStale === true : false
                    age: card.row && card.row.PnlAgeText ? card.row.PnlAgeText : ""
                }
                MetricCell {
                    id: basisCell
                    objectName: "BasisMetric"
                    gridRow: 2
                    gridColumn: 0
                    caption: root.basisLabel
                    value: card.row ? card.row.BasisText : ""
                    stale: card.row ? card.row.IsBasisStale === true : false
                    age: card.row && card.row.BasisAgeText ? card.row.BasisAgeText : ""
                }
                MetricCell {
                    id: legsCell
                    objectName: "LegsMetric"
                    gridRow: 2
                    gridColumn: 1
                    caption: root.brokersLabel
                    value: card.row ? card.row.LegsCountText : ""
                }
            }

            // The actions: the visible three share the width.
            Item {
                id: actions
                objectName: "ActionBar"
                readonly property real slot: width / 3
                width: parent.width
                height: 34 + 9

                Rectangle {
                    width: parent.width
                    height: 1
                    color: Theme.NorvBorderBrush
                }

                StrategyButton {
                    objectName: "DetailButton"
                    x: 0
                    y: 9
                    width: actions.slot - 3
                    iconName: "OpenInNew"
                    caption: root.detailButtonLabel
                    command: root.vm ? root.vm.OpenInstanceDetailCommand : null
                    commandParameter: card.instanceId
                }
                StrategyButton {
                    objectName: "PauseButton"
                    visible: !card.paused && !card.parkedActions
                    x: actions.slot + 3
                    y: 9
                    width: actions.slot - 6
                    tone: "primary"
                    iconName: "Pause"
                    caption: root.pauseButtonLabel
                    command: root.vm ? root.vm.PauseStrategyCommand : null
                    commandParameter: card.instanceId
                }
                StrategyButton {
                    objectName: "ResumeButton"
                    visible: card.paused && !card.parkedActions
                    x: actions.slot + 3
                    y: 9
                    width: actions.slot - 6
                    tone: "primary"
                    iconName: "Play"
                    caption: root.resumeButtonLabel
                    command: root.vm ? root.vm.ResumeStrategyCommand : null
                    commandParameter: card.instanceId
                }
                StrategyButton {
                    objectName: "ResumeParkedButton"
                    visible: card.parkedActions && card.row.OffersParkedResume === true
                    x: actions.slot + 3
                    y: 9
                    width: actions.slot - 6
                    tone: "primary"
                    iconName: "Play"
                    caption: root.resumeButtonLabel
                    command: root.vm ? root.vm.ResumeParkedStrategyCommand : null
                    commandParameter: card.instanceId
                }
                StrategyButton {
                    objectName: "EndButton"
                    visible: card.parkedActions && card.row.OffersEnd === true
                    x: 2 * actions.slot + 3
                    y: 9
                    width: actions.slot - 3
                    tone: "danger"
                    iconName: "StopCircleOutline"
                    caption: root.endButtonLabel
                    command: root.vm ? root.vm.EndStrategyCommand : null
                    commandParameter: card.instanceId
                }
                StrategyButton {
                    objectName: "StopButton"
                    visible: !card.parkedActions
                    x: 2 * actions.slot + 3
                    y: 9
                    width: actions.slot - 3
                    tone: "danger"
                    iconName: "Stop"
                    caption: root.stopButtonLabel
                    command: root.vm ? root.vm.StopStrategyCommand : null
                    commandParameter: card.instanceId
                }
            }
        }
    }

    // Caption on the left and value on the right while both fit on one line; otherwise the
    // caption over the value. The value keeps its whole text, breaking at a space (a date from
    // its time) rather than lose characters; the caption wraps. Neither lies over the other.
    component MetricCell: Rectangle {
        id: cell
        property int gridRow: 0
        property int gridColumn: 0
        property string caption: ""
        property string value: ""
        // A live figure gone stale: shown in amber with its age under it, no longer the market.
        property bool stale: false
        property string age: ""
        readonly property bool showsAge: stale && age.length > 0
        readonly property real valueHeight: valueText.height + (showsAge ? ageText.height : 0)
        readonly property bool stacked: keyMetrics.advanceWidth + 8 + valueMetrics.advanceWidth > inner.width

        x: gridColumn * (parent.cellWidth + 8)
        y: parent.rowY(gridRow)
        width: parent.cellWidth
        height: parent.rowHeights[gridRow]
        implicitHeight: (stacked ? keyText.height + 2 + valueHeight : Math.max(keyText.height, valueHeight)) + 12
        radius: 7
        color: Theme.NorvWorkspaceBgBrush
        border.width: 1
        border.color: Theme.NorvBorderBrush

        TextMetrics { id: keyMetrics; font: keyText.font; text: cell.caption }
        TextMetrics { id: valueMetrics; font: valueText.font; text: cell.value }

        Item {
            id: inner
            x: 8
            width: parent.width - 16
            height: parent.height
            readonly property real stackTop: (height - keyText.height - 2 - cell.valueHeight) / 2
            Text {
                id: keyText
                objectName: "MetricKey"
                y: cell.stacked ? inner.stackTop : (inner.height - height) / 2
                // Measured unwrapped: a wrapping text's own implicit width follows its width.
                width: Math.min(Math.ceil(keyMetrics.advanceWidth) + 1, inner.width)
                text: cell.caption
                textFormat: Text.PlainText
                font.family: ControlFonts.uiFamily
                font.pixelSize: 10
                font.weight: Font.DemiBold
                color: Theme.NorvMutedBrush
                wrapMode: Text.Wrap
            }
            Text {
                id: valueText
                objectName: "MetricValue"
                anchors.right: parent.right
                y: cell.stacked ? inner.stackTop + keyText.height + 2 : (inner.height - cell.valueHeight) / 2
                width: Math.min(Math.ceil(valueMetrics.advanceWidth) + 1, inner.width)
                text: cell.value
                textFormat: Text.PlainText
                font.family: ControlFonts.monoFamily
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: cell.stale ? Theme.NorvMutedBrush : Theme.NorvTextBrush
                horizontalAlignment: Text.AlignRight
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            }
            Text {
                id: ageText
                objectName: "MetricAge"
                anchors.right: parent.right
                y: valueText.y + valueText.height
                width: Math.min(implicitWidth, inner.width)
                visible: cell.showsAge
                text: cell.age
                textFormat: Text.PlainText
                font.family: ControlFonts.uiFamily
                font.pixelSize: 10
                font.weight: Font.DemiBold
                color: Theme.NorvAmberBrush
                horizontalAlignment: Text.AlignRight
                elide: Text.ElideRight
            }
        }
    }

    component StrategyButton: NorvButton {
        id: button
        property string tone: ""
        property string iconName: ""
        property string caption: ""
        readonly property bool primary: tone === "primary"
        readonly property bool danger: tone === "danger"

        styleClasses: primary ? ["strBtn", "strBtnPrimary"] : danger ? ["strBtn", "strBtnDanger"] : ["strBtn"]
        height: 34
        implicitHeight: 34
        focusPolicy: Qt.NoFocus
        backgroundColor: primary ? (isPointerOver ? Theme.NorvPrimaryHoverBrush : Theme.NorvPrimaryActionBrush)
                                 : isPointerOver ? Theme.NorvControlHoverBrush : "transparent"
        borderBrush: primary ? (isPointerOver ? Theme.NorvPrimaryHoverBrush : Theme.NorvPrimaryActionBrush)
                             : Theme.NorvBorderBrush
        presenterBackground: backgroundColor
        presenterBorderBrush: borderBrush
        foreground: primary ? Theme.NorvPrimaryFgBrush : danger ? Theme.NorvDangerBrush : Theme.NorvTextBrush
        opacity: enabled ? 1 : 0.45
        borderThickness: ({ left: 1, top: 1, right: 1, bottom: 1 })
        cornerRadius: ({ topLeft: 6, topRight: 6, bottomRight: 6, bottomLeft: 6, uniform: true })
        fontSize: 12
        fontWeight: Font.Medium
        leftPadding: 6
        rightPadding: 6
        topPadding: 0
        bottomPadding: 0

        contentItem: Item {
            implicitWidth: buttonRow.implicitWidth
            implicitHeight: buttonRow.implicitHeight
            Row {
                id: buttonRow
                anchors.centerIn: parent
                spacing: 6
                Glyph {
                    objectName: "ButtonIcon"
                    anchors.verticalCenter: parent.verticalCenter
                    name: button.iconName
                    size: 11
                    color: button.foreground
                }
                Text {
                    objectName: "ButtonCaption"
                    anchors.verticalCenter: parent.verticalCenter
                    text: button.caption
                    textFormat: Text.PlainText
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: button.foreground
                }
            }
        }
    }
}
