import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// The equity curve of one account item: header with the last value and the change over the
// window, five range buttons, and the plot with its disconnect bands, or a placeholder while
// the account has no history. The plot reads the item's LoadedSeries, EquityPoints and
// SelectedRange itself and redraws once per frame however many of them changed.
Item {
    id: root
    objectName: "Root"

    property QtObject account: null
    // Captions and the time labels' culture; an empty value reads the fallback settings.
    property QtObject settings: FallbackSettings
    readonly property QtObject resolvedSettings: settings ? settings : FallbackSettings
    // Seconds east of UTC for the time labels; undefined reads the machine's zone.
    property var utcOffsetSeconds: undefined

    readonly property string headerLabel: resolvedSettings ? resolvedSettings.EquityCurveLabel : "EQUITY CURVE"
    readonly property string placeholderLabel: resolvedSettings
                                               ? resolvedSettings.EquityCurveNoData
                                               : "Historical equity is not yet recorded for this account."
    readonly property bool hasHistory: plot.hasHistory

    implicitWidth: 480
    implicitHeight: 180

    Item {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.topMargin: 10
        anchors.rightMargin: 16
        anchors.bottomMargin: 12

        // The caption and figures at the left, the ranges at the right; where both do not fit
        // on one line the ranges go under the caption.
        Item {
            id: header
            width: parent.width
            readonly property bool stacked: titleRow.implicitWidth + 12 + rangeBox.width > width
            height: stacked ? titleRow.implicitHeight + 6 + rangeBox.height
                            : Math.max(titleRow.implicitHeight, rangeBox.height)

            Row {
                id: titleRow
                x: 0
                y: header.stacked ? 0 : header.height - implicitHeight
                spacing: 12

                Text {
                    objectName: "HeaderText"
                    anchors.bottom: parent.bottom
                    text: root.headerLabel
                    textFormat: Text.PlainText
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 11
                    font.weight: Font.Bold
                    font.letterSpacing: 1.1
                    color: Theme.NorvMutedBrush
                }
                Row {
                    anchors.bottom: parent.bottom
                    spacing: 10

                    Text {
                        objectName: "LastValue"
                        anchors.bottom: parent.bottom
                        text: plot.lastValueText
                        textFormat: Text.PlainText
                        font.family: ControlFonts.monoFamily
                        font.pixelSize: 11
                        font.weight: Font.Bold
                        color: Theme.NorvTextBrush
                    }
                    Text {
                        objectName: "DeltaValue"
                        anchors.bottom: parent.bottom
                        text: plot.deltaValueText
                        textFormat: Text.PlainText
                        font.family: ControlFonts.monoFamily
                        font.pixelSize: 11
                        font.weight: Font.Bold
                        color: plot.deltaColor
                    }
                }
            }

            Rectangle {
                id: rangeBox
                objectName: "RangeBox"
                x: header.stacked ? 0 : header.width - width
                y: header.height - height
                width: buttons.implicitWidth + 4
                height: buttons.implicitHeight + 4
                radius: 6
                color: Theme.NorvAppBgBrush
                border.width: 1
                border.color: Theme.NorvBorderBrush

                Row {
                    id: buttons
                    x: 2
                    y: 2
                    spacing: 2

                    Repeater {
                        model: [
                            { name: "Range1H", text: "1H", tag: "Hour1", range: 0 },
                            { name: "Range4H", text: "4H", tag: "Hours4", range: 1 },
                            { name: "Range1D", text: "1D", tag: "Day1", range: 2 },
                            { name: "Range7D", text: "7D", tag: "Days7", range: 3 },
                            { name: "Range30D", text: "30D", tag: "Days30", range: 4 }
                        ]
                        delegate: Rectangle {
                            id: segment
                            required property var modelData
                            readonly property string tag: modelData.tag
                            readonly property bool on: plot.selectedRange === modelData.range
                            readonly property var styleClasses: on ? ["ecSeg", "ecSegOn"] : ["ecSeg"]

                            objectName: modelData.name
                            width: label.implicitWidth + 16
                            height: label.implicitHeight + 6
                            radius: 4
                            color: on ? Theme.NorvGlassPanelBgBrush
                                      : (hover.containsMouse ? Theme.NorvControlHoverBrush : "#00FFFFFF")

                            Text {
                                id: label
                                anchors.centerIn: parent
                                text: segment.modelData.text
                                textFormat: Text.PlainText
                                font.family: ControlFonts.uiFamily
                                font.pixelSize: 10
                                font.weight: Font.DemiBold
                                color: segment.on ? Theme.NorvTextBrush : Theme.NorvMutedBrush
                            }
                            MouseArea {
                                id: hover
                                anchors.fill: parent
                                hoverEnabled: true
                                onClicked: plot.selectRange(segment.tag)
                            }
                        }
                    }
                }
            }
        }

        Item {
            objectName: "PlotFrame"
            anchors.top: header.bottom
            anchors.topMargin: 6
            width: parent.width
            // What the header leaves: a short panel shrinks the plot, never runs it (or its
            // placeholder) under the panel below.
            height: Math.max(0, parent.height - header.height - 6)
            clip: true

            EquityCurvePlot {
                id: plot
                objectName: "Plot"
                anchors.fill: parent
                account: root.account
                settings: root.resolvedSettings
                theme: Theme
                utcOffsetSeconds: root.utcOffsetSeconds
            }
            Text {
                objectName: "Placeholder"
                anchors.centerIn: parent
                width: parent.width
                visible: !root.hasHistory
                text: root.placeholderLabel
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                font.family: ControlFonts.uiFamily
                font.pixelSize: 11
                font.italic: true
                color: Theme.NorvMutedBrush
            }
        }
    }
}
