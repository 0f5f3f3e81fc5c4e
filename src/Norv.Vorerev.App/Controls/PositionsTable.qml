import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// An instance's open hedge legs: a header with the net floating P/L, then one card per leg
// (leg stripe, account, P/L, side, ticket and lot, entry and current price, slippage) with a
// close button that acts only on a second click: the first arms the row (the view model's
// ClosePositionCommand), a later one sends the close. Rows without a fill, and rows already
// closing, have no button. The table neither scrolls nor clips; the screen gives it room.
// Everything is the view model's (`viewModel`).
Item {
    id: root

    property var viewModel: null

    readonly property var vm: viewModel && viewModel.Positions !== undefined ? viewModel : null
    readonly property var labelSettings: labels.settings
    readonly property var closeCommand: vm ? vm.ClosePositionCommand : null
    // A read that failed takes the legs' place, with Retry.
    readonly property bool readFailed: vm ? vm.PositionsReadFailed === true : false

    readonly property string entryPriceLabel: labelSettings.PtEntryPriceLabel
    readonly property string closeActionLabel: labelSettings.PtCloseAction
    readonly property string closeConfirmLabel: labelSettings.PtCloseConfirm

    implicitWidth: 460
    implicitHeight: header.implicitHeight + (readFailed ? readFailedNotice.implicitHeight : list.implicitHeight) + 10 + 8

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    LabelSource {
        id: labels
        viewModel: root.vm
    }

    component MonoText: Text {
        textFormat: Text.PlainText
        font.family: ControlFonts.monoFamily
    }

    Rectangle {
        id: header
        objectName: "Header"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        implicitHeight: headerRow.implicitHeight + 2 * 12 + 1
        color: "transparent"

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: Theme.NorvBorderBrush
        }

        RowLayout {
            id: headerRow
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 24
            anchors.rightMargin: 24
            y: 12
            spacing: 0

            Text {
                objectName: "Title"
                Layout.alignment: Qt.AlignVCenter
                text: root.labelSettings.PtHeaderTitle
                textFormat: Text.PlainText
                font.family: ControlFonts.uiFamily
                font.pixelSize: 13
                font.weight: Font.Bold
                color: Theme.NorvTextBrush
            }
            Item { Layout.fillWidth: true }
            Row {
                Layout.alignment: Qt.AlignVCenter
                spacing: 10
                MonoText {
                    objectName: "NetValue"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.vm ? root.textOf(root.vm.PositionsNetText) : ""
                    font.pixelSize: 16
                    font.weight: Font.Bold
                    color: root.vm && root.vm.PositionsNetIsStale === true ? Theme.NorvMutedBrush
                         : ConnStateColors.forTone(!root.vm ? 0 : root.vm.PositionsNetTone !== undefined
                                                   ? root.vm.PositionsNetTone
                                                   : root.vm.PositionsNetIsPositive === true ? 1 : 2)
                }
                Text {
                    objectName: "NetAgeText"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.vm ? root.vm.PositionsNetIsStale === true : false
                    text: root.vm && root.vm.PositionsNetAgeText ? root.vm.PositionsNetAgeText : ""
                    textFormat: Text.PlainText
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: Theme.NorvAmberBrush
                }
                Text {
                    objectName: "NetCaption"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.labelSettings.PtNetFloatingLabel
                    textFormat: Text.PlainText
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: Theme.NorvMutedBrush
                }
            }
        }
    }

    LedgerReadFailed {
        id: readFailedNotice
        objectName: "ReadFailed"
        visible: root.readFailed
        anchors.top: header.bottom
        anchors.topMargin: 10
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(420, parent.width - 28)
        labelSettings: root.labelSettings
        retryCommand: root.vm ? root.vm.RetryLedgerReadCommand : null
    }

    Column {
        id: list
        objectName: "PositionsList"
        visible: !root.readFailed
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 10
        spacing: 0

        Repeater {
            model: root.vm ? root.vm.Positions : null

            delegate: Item {
                id: slot
                required property var row
                objectName: "PositionCard"
                width: list.width
                height: card.height + 10

                Rectangle {
                    id: card
                    width: parent.width
                    height: body.implicitHeight + 2 * 12 + 2
                    radius: 8
                    border.width: 1
                    border.color: Theme.NorvBorderBrush
                    color: Theme.NorvControlBgBrush

                    // A 4 px stripe that follows the card's rounded left edge: the left part
                    // of a rounded rectangle, cut at the stripe's width.
                    Item {
                        x: 1
                        y: 1
                        width: 4
                        height: parent.height - 2
                        clip: true
                        Rectangle {
                            objectName: "LegStripe"
                            readonly property bool legA: slot.row.IsLegA === true
                            readonly property bool legB: slot.row.IsLegB === true
                            readonly property bool legC: slot.row.IsLegC === true
                            readonly property bool legNone: slot.row.HasLegRole !== true
                            property var styleClasses: (legA ? ["legA"] : []).concat(legB ? ["legB"] : [],
                                                       legC ? ["legC"] : [], legNone ? ["legNone"] : [])
                            width: 16
                            height: parent.height
                            radius: 7
                            color: legA ? Theme.NorvAccentBrush : legB ? Theme.NorvBlueBrush
                                 : legC ? Theme.NorvAmberBrush : Theme.NorvBorderBrush
                        }
                    }

                    GridLayout {
                        id: body
                        x: 1 + 4 + 12
                        y: 1 + 12
                        width: parent.width - x - 12 - 1
                        columns: 2
                        columnSpacing: 12
                        rowSpacing: 10

                        RowLayout {
                            Layout.fillWidth: true
                            Layout.minimumWidth: 0
                            Layout.alignment: Qt.AlignVCenter
                            spacing: 12
                            BrokerGlyph {
                                objectName: "Glyph"
                                Layout.alignment: Qt.AlignVCenter
                                diameter: 28
                                initial: root.textOf(slot.row.Initial)
                                tint: slot.row.Tint
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                Layout.minimumWidth: 0
                                Layout.alignment: Qt.AlignVCenter
                                spacing: 2
                                Text {
                                    objectName: "AccountPrimary"
                                    Layout.fillWidth: true
                                    text: root.textOf(slot.row.AccountPrimaryDisplay)
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    font.family: ControlFonts.uiFamily
                                    font.pixelSize: 13
                                    font.weight: Font.Bold
                                    color: Theme.NorvTextBrush
                                }
                                MonoText {
                                    objectName: "AccountSub"
                                    Layout.fillWidth: true
                                    text: root.textOf(slot.row.AccountSubText)
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    font.pixelSize: 10
                                    font.weight: Font.DemiBold
                                    color: Theme.NorvMutedBrush
                                }
                            }
                        }
                        Column {
                            Layout.alignment: Qt.AlignTop | Qt.AlignRight
                            spacing: 2
                            MonoText {
                                objectName: "PnlText"
                                anchors.right: parent.right
                                // A figure not read is neutral: neither up nor down; a stale one
                                // is muted, no longer the market.
                                readonly property bool stale: slot.row.IsStale === true
                                readonly property int tone: slot.row.PnlTone !== undefined ? slot.row.PnlTone
                                                            : slot.row.PnlIsPositive === true ? 1 : 2
                                readonly property bool positive: tone === 1
                                property var styleClasses: stale ? ["stale"] : tone === 1 ? ["pos"]
                                                         : tone === 2 ? ["neg"] : []
                                text: root.textOf(slot.row.PnlText)
                                font.pixelSize: 16
                                font.weight: Font.Bold
                                color: stale ? Theme.NorvMutedBrush : ConnStateColors.forTone(tone)
                            }
                            Text {
                                objectName: "AgeText"
                                anchors.right: parent.right
                                visible: slot.row.IsStale === true
                                text: root.textOf(slot.row.AgeText)
                                textFormat: Text.PlainText
                                font.family: ControlFonts.uiFamily
                                font.pixelSize: 10
                                font.weight: Font.DemiBold
                                color: Theme.NorvAmberBrush
                            }
                        }

                        Row {
                            Layout.columnSpan: 2
                            spacing: 10
                            Rectangle {
                                objectName: "SidePill"
                                readonly property bool isLong: slot.row.IsLong === true
                                property var styleClasses: [isLong ? "long" : "short"]
                                anchors.verticalCenter: parent.verticalCenter
                                width: sideText.implicitWidth + 20
                                height: sideText.implicitHeight + 8
                                radius: 4
                                color: isLong ? Theme.NorvAccentBrush : Theme.NorvDangerBrush
                                Text {
                                    id: sideText
                                    objectName: "SideLabel"
                                    anchors.centerIn: parent
                                    text: root.textOf(slot.row.SideLabel)
                                    textFormat: Text.PlainText
                                    font.family: ControlFonts.uiFamily
                                    font.pixelSize: 12
                                    font.weight: Font.Bold
                                    font.letterSpacing: 1
                                    color: "#FFFFFFFF"
                                }
                            }
                            MonoText {
                                objectName: "TicketText"
                                anchors.verticalCenter: parent.verticalCenter
                                text: root.textOf(slot.row.TicketText)
                                font.pixelSize: 13
                                font.weight: Font.Bold
                                color: Theme.NorvTextBrush
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "·"
                                textFormat: Text.PlainText
                                font.family: ControlFonts.uiFamily
                                font.pixelSize: 12
                                font.weight: Font.DemiBold
                                color: Theme.NorvMuted2Brush
                            }
                            MonoText {
                                objectName: "LotText"
                                anchors.verticalCenter: parent.verticalCenter
                                text: root.textOf(slot.row.LotText)
                                font.pixelSize: 11
                                font.weight: Font.DemiBold
                                color: Theme.NorvMutedBrush
                            }
                        }

                        RowLayout {
                            Layout.columnSpan: 2
                            Layout.fillWidth: true
                            spacing: 12
                            Row {
                                Layout.fillWidth: true
                                Layout.alignment: Qt.AlignVCenter
                                spacing: 6
                                MonoText {
                                    objectName: "EntryCaption"
                                    text: root.entryPriceLabel
                                    font.pixelSize: 12
                                    font.weight: Font.DemiBold
                                    color: Theme.NorvMutedBrush
                                }
                                MonoText {
                                    objectName: "EntryText"
                                    text: root.textOf(slot.row.EntryText)
                                    font.pixelSize: 12
                                    font.weight: Font.Bold
                                    color: Theme.NorvTextBrush
                                }
                                MonoText {
                                    text: "→"
                                    font.pixelSize: 12
                                    font.weight: Font.DemiBold
                                    color: Theme.NorvMutedBrush
                                }
                                MonoText {
                                    objectName: "CurrentText"
                                    text: root.textOf(slot.row.CurrentText)
                                    font.pixelSize: 12
                                    font.weight: Font.Bold
                                    color: slot.row.IsStale === true ? Theme.NorvMutedBrush : Theme.NorvTextBrush
                                }
                            }
                            MonoText {
                                objectName: "SlippageText"
                                readonly property bool better: slot.row.SlippageIsImprovement === true
                                readonly property bool worse: slot.row.SlippageIsAdverse === true
                                property var styleClasses: (better ? ["pos"] : []).concat(worse ? ["neg"] : [])
                                Layout.alignment: Qt.AlignVCenter
                                text: root.textOf(slot.row.SlippageText)
                                font.pixelSize: 12
                                font.weight: Font.Bold
                                color: better ? Theme.NorvAccentBrush : worse ? Theme.NorvDangerBrush : Theme.NorvMutedBrush
                            }
                        }

                        Text {
                            objectName: "StatusText"
                            Layout.columnSpan: 2
                            Layout.fillWidth: true
                            visible: text !== ""
                            text: root.textOf(slot.row.StatusNote)
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.family: ControlFonts.uiFamily
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            color: slot.row.NeedsAttention === true ? Theme.NorvDangerBrush : Theme.NorvMutedBrush
                        }

                        NorvButton {
                            id: closeButton
                            objectName: "CloseButton"
                            readonly property bool armed: slot.row.IsCloseArmed === true
                            Layout.columnSpan: 2
                            Layout.fillWidth: true
                            Layout.preferredHeight: 36
                            Layout.minimumHeight: 36
                            visible: slot.row.CanCloseAtBroker === true
                            styleClasses: armed ? ["pt-close-button", "armed"] : ["pt-close-button"]
                            command: root.closeCommand
                            commandParameter: slot.row
                            leftPadding: 0
                            rightPadding: 0
                            topPadding: 0
                            bottomPadding: 0
                            borderThickness: ({ left: 1, top: 1, right: 1, bottom: 1 })
                            cornerRadius: ({ topLeft: 8, topRight: 8, bottomRight: 8, bottomLeft: 8, uniform: true })
                            borderBrush: Theme.NorvDangerBrush
                            backgroundColor: armed ? Theme.NorvDangerBrush : "#00FFFFFF"
                            presenterBackground: armed ? Theme.NorvDangerBrush
                                                       : isPointerOver ? Theme.NorvDangerSoftBrush : "#00FFFFFF"
                            foreground: armed ? "#FFFFFFFF" : Theme.NorvDangerBrush
                            contentItem: Item {
                                implicitWidth: Math.max(actionCaption.implicitWidth, confirmCaption.implicitWidth)
                                implicitHeight: Math.max(actionCaption.implicitHeight, confirmCaption.implicitHeight)
                                Text {
                                    id: actionCaption
                                    objectName: "ActionCaption"
                                    anchors.centerIn: parent
                                    visible: !closeButton.armed
                                    text: root.closeActionLabel
                                    textFormat: Text.PlainText
                                    font.family: ControlFonts.uiFamily
                                    font.pixelSize: 13
                                    font.weight: Font.Bold
                                    color: closeButton.foreground
                                }
                                Text {
                                    id: confirmCaption
                                    objectName: "ConfirmCaption"
                                    anchors.centerIn: parent
                                    visible: closeButton.armed
                                    text: root.closeConfirmLabel
                                    textFormat: Text.PlainText
                                    font.family: ControlFonts.uiFamily
                                    font.pixelSize: 12
                                    font.weight: Font.Bold
                                    color: closeButton.foreground
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
