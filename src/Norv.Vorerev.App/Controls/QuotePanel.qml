import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// The live quotes of an instance's leg accounts, one card per leg (tag, broker glyph, account
// lines, tick time, bid, spread and ask), and for a two-leg instance the manual entry block:
// both hedging directions with their basis and the button that opens both legs that way. A
// quote older than the stale age is marked: its prices and the basis worked out from it are
// muted and the card says how old it is ("52 s old"). Everything is the
// view model's (`viewModel`); the captions come from `settings`, else the view model's.
Item {
    id: root

    property var viewModel: null
    // A settings object; unset, the view model's or the fallback one.
    property var settings: null

    readonly property var vm: viewModel && viewModel.Quotes !== undefined ? viewModel : null
    readonly property var labelSettings: settings && settings.Translate !== undefined ? settings : labels.settings

    readonly property string bidLabel: labelSettings.InQuoteBid
    readonly property string spreadLabel: labelSettings.InQuoteSpread
    readonly property string askLabel: labelSettings.InQuoteAsk
    readonly property string manualEntryLabel: labelSettings.InManualEntry

    readonly property var manualEntry: vm && vm.HasManualEntry === true ? vm.ManualEntry : null

    implicitWidth: 460
    implicitHeight: content.implicitHeight + 2 * 14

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

    component PriceBox: Rectangle {
        id: box
        property string caption: ""
        property string value: ""
        property color captionColor: Theme.NorvTextBrush
        property bool stale: false

        implicitHeight: boxColumn.implicitHeight + 2 * (6 + border.width)
        implicitWidth: boxColumn.implicitWidth + 2 * (10 + border.width)
        radius: 6
        border.width: 1
        color: Theme.NorvAppBgBrush

        Column {
            id: boxColumn
            x: 10 + box.border.width
            y: 6 + box.border.width
            spacing: 2
            Text {
                objectName: "Caption"
                text: box.caption
                textFormat: Text.PlainText
                font.family: ControlFonts.uiFamily
                font.pixelSize: 9
                font.weight: Font.Bold
                font.letterSpacing: 0.7
                color: box.captionColor
            }
            MonoText {
                objectName: "Value"
                text: box.value
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: box.stale ? Theme.NorvMutedBrush : Theme.NorvTextBrush
            }
        }
    }

    // The plan's label, its basis and its button on one line while all fit; in a narrow column
    // the button goes under them at full width, so neither the label nor the button is cut.
    component PlanLine: GridLayout {
        id: line
        property var plan: null
        property var buttonClasses: []
        readonly property bool stacked: width < planLabel.implicitWidth + basisText.implicitWidth
                                        + openButton.Layout.minimumWidth + 2 * columnSpacing

        columns: stacked ? 2 : 3
        columnSpacing: 10
        rowSpacing: 6

        Text {
            id: planLabel
            objectName: "PlanLabel"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            text: line.plan ? root.textOf(line.plan.PlanLabel) : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: ControlFonts.uiFamily
            font.pixelSize: 12
            font.weight: Font.Medium
            color: Theme.NorvTextBrush
        }
        MonoText {
            id: basisText
            objectName: "BasisText"
            readonly property bool positive: line.plan ? line.plan.IsPositive === true : false
            readonly property bool stale: line.plan ? line.plan.IsStale === true : false
            property var styleClasses: ["basisPips", stale ? "basisStale" : positive ? "basisPos" : "basisNeg"]
            Layout.alignment: Qt.AlignVCenter
            text: line.plan ? root.textOf(line.plan.BasisText) : ""
            font.pixelSize: 13
            font.weight: Font.Bold
            color: stale ? Theme.NorvMutedBrush : positive ? Theme.NorvAccentBrush : Theme.NorvDangerBrush
        }
        NorvButton {
            id: openButton
            objectName: "OpenButton"
            Layout.alignment: Qt.AlignVCenter
            Layout.minimumWidth: 120
            Layout.columnSpan: line.stacked ? 2 : 1
            Layout.fillWidth: line.stacked
            styleClasses: line.buttonClasses
            command: line.plan ? line.plan.OpenCommand : null
            text: line.plan ? root.textOf(line.plan.ButtonLabel) : ""
        }
    }

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 14
        spacing: 10

        ColumnLayout {
            objectName: "QuoteList"
            Layout.fillWidth: true
            spacing: 10

            Repeater {
                model: root.vm ? root.vm.Quotes : null

                delegate: Rectangle {
                    id: card
                    required property var row
                    objectName: "QuoteCard"

                    Layout.fillWidth: true
                    implicitHeight: cardColumn.implicitHeight + 2 * (10 + border.width)
                    radius: 8
                    border.width: 1
                    border.color: Theme.NorvBorderBrush
                    color: Theme.NorvControlBgBrush

                    ColumnLayout {
                        id: cardColumn
                        anchors.fill: parent
                        anchors.leftMargin: 13
                        anchors.rightMargin: 13
                        anchors.topMargin: 11
                        anchors.bottomMargin: 11
                        spacing: 8

                        RowLayout {
                            objectName: "HeaderLine"
                            Layout.fillWidth: true
                            spacing: 8

                            Rectangle {
                                objectName: "LegTag"
                                readonly property bool legA: card.row.IsLegA === true
                                readonly property bool legB: card.row.IsLegB === true
                                readonly property bool legC: card.row.IsLegC === true
                                property var styleClasses: ["legTag"].concat(legA ? ["legA"] : [], legB ? ["legB"] : [],
                                                                            legC ? ["legC"] : [])
                                Layout.alignment: Qt.AlignVCenter
                                implicitWidth: 18
                                implicitHeight: 18
                                radius: 4
                                color: legA ? Theme.NorvAccentBrush : legB ? Theme.NorvBlueBrush
                                     : legC ? Theme.NorvAmberBrush : "transparent"
                                MonoText {
                                    objectName: "RoleLabel"
                                    anchors.centerIn: parent
                                    text: root.textOf(card.row.RoleLabel)
                                    font.pixelSize: 9
                                    font.weight: Font.Black
                                    color: "#FFFFFFFF"
                                }
                            }
                            BrokerGlyph {
                                objectName: "Glyph"
                                Layout.alignment: Qt.AlignVCenter
                                diameter: 18
                                initial: root.textOf(card.row.Initial)
                                tint: card.row.Tint
                            }
                            Text {
                                objectName: "PrimaryText"
                                Layout.alignment: Qt.AlignVCenter
                                // It elides before it widens the card past its column.
                                Layout.minimumWidth: 0
                                Layout.maximumWidth: card.width / 3
                                text: root.textOf(card.row.AccountPrimaryDisplay)
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.family: ControlFonts.uiFamily
                                font.pixelSize: 12
                                font.weight: Font.DemiBold
                                color: Theme.NorvTextBrush
                            }
                            MonoText {
                                objectName: "SubText"
                                Layout.alignment: Qt.AlignVCenter
                                Layout.fillWidth: true
                                Layout.minimumWidth: 0
                                text: root.textOf(card.row.SubText)
                                elide: Text.ElideRight
                                font.pixelSize: 10
                                color: Theme.NorvMutedBrush
                            }
                            Row {
                                Layout.alignment: Qt.AlignVCenter
                                spacing: 4
                                Glyph {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: "ClockOutline"
                                    size: 11
                                    color: Theme.NorvMutedBrush
                                }
                                MonoText {
                                    objectName: "LatencyText"
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: root.textOf(card.row.LatencyText)
                                    font.pixelSize: 11
                                    font.weight: Font.Medium
                                    color: Theme.NorvMutedBrush
                                }
                                Text {
                                    objectName: "AgeText"
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: card.row.IsStale === true
                                    text: root.textOf(card.row.AgeText)
                                    textFormat: Text.PlainText
                                    font.family: ControlFonts.uiFamily
                                    font.pixelSize: 11
                                    font.weight: Font.DemiBold
                                    color: Theme.NorvAmberBrush
                                }
                            }
                        }

                        // Bid, spread and ask side by side while the prices fit whole; in a
                        // narrow column the spread goes under the two prices, and where even
                        // the two prices do not fit side by side, ask goes under bid, so no
                        // price is ever cut.
                        GridLayout {
                            id: priceLine
                            objectName: "PriceLine"
                            // The card's room, not the line's own width: a layout never narrower
                            // than its minimum would otherwise never see it does not fit.
                            readonly property real room: card.width - cardColumn.anchors.leftMargin
                                                         - cardColumn.anchors.rightMargin
                            readonly property bool stacked: room < bidBox.implicitWidth + askBox.implicitWidth
                                                            + spreadColumn.Layout.minimumWidth + 2 * columnSpacing
                            readonly property bool single: room < bidBox.implicitWidth + askBox.implicitWidth + columnSpacing
                            Layout.fillWidth: true
                            columns: single ? 1 : stacked ? 2 : 3
                            columnSpacing: 10
                            rowSpacing: 6

                            PriceBox {
                                id: bidBox
                                objectName: "BidBox"
                                Layout.row: 0
                                Layout.column: 0
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                Layout.minimumWidth: implicitWidth
                                border.color: "#40D8534A"
                                caption: root.bidLabel
                                captionColor: Theme.NorvDangerBrush
                                stale: card.row.IsStale === true
                                value: root.textOf(card.row.BidText)
                            }
                            Column {
                                id: spreadColumn
                                objectName: "Spread"
                                Layout.alignment: Qt.AlignCenter
                                Layout.minimumWidth: 60
                                Layout.row: priceLine.single ? 2 : priceLine.stacked ? 1 : 0
                                Layout.column: priceLine.stacked ? 0 : 1
                                Layout.columnSpan: priceLine.single ? 1 : priceLine.stacked ? 2 : 1
                                spacing: 2
                                Text {
                                    objectName: "Caption"
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: root.spreadLabel
                                    textFormat: Text.PlainText
                                    font.family: ControlFonts.uiFamily
                                    font.pixelSize: 10
                                    color: Theme.NorvMutedBrush
                                }
                                MonoText {
                                    objectName: "Value"
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: root.textOf(card.row.SpreadText)
                                    font.pixelSize: 11
                                    color: Theme.NorvInk2Brush
                                }
                            }
                            PriceBox {
                                id: askBox
                                objectName: "AskBox"
                                Layout.row: priceLine.single ? 1 : 0
                                Layout.column: priceLine.single ? 0 : priceLine.stacked ? 1 : 2
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                Layout.minimumWidth: implicitWidth
                                border.color: "#4018A866"
                                caption: root.askLabel
                                captionColor: Theme.NorvAccentBrush
                                stale: card.row.IsStale === true
                                value: root.textOf(card.row.AskText)
                            }
                        }
                    }
                }
            }
        }

        Rectangle {
            objectName: "ManualEntryCard"
            Layout.fillWidth: true
            visible: root.manualEntry !== null
            implicitHeight: manualColumn.implicitHeight + 2 * (10 + border.width)
            radius: 8
            border.width: 1
            border.color: Theme.NorvStrongBorderBrush
            color: Theme.NorvPanelBgBrush

            ColumnLayout {
                id: manualColumn
                anchors.fill: parent
                anchors.leftMargin: 13
                anchors.rightMargin: 13
                anchors.topMargin: 11
                anchors.bottomMargin: 11
                spacing: 8

                Text {
                    objectName: "ManualEntryCaption"
                    text: root.manualEntryLabel
                    textFormat: Text.PlainText
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 10
                    font.weight: Font.Bold
                    font.letterSpacing: 0.7
                    color: Theme.NorvMutedBrush
                }
                PlanLine {
                    objectName: "PlanALongBShort"
                    Layout.fillWidth: true
                    plan: root.manualEntry ? root.manualEntry.ALongBShort : null
                    buttonClasses: ["btnSmSuccess"]
                }
                PlanLine {
                    objectName: "PlanAShortBLong"
                    Layout.fillWidth: true
                    plan: root.manualEntry ? root.manualEntry.AShortBLong : null
                    buttonClasses: ["btnSmDanger"]
                }
            }
        }
    }
}
