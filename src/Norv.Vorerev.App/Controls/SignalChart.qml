import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// The entry-signal chart: the long and short basis series over their sample index against
// the entry threshold, with a legend line and the latest value underneath.
Item {
    id: root
    objectName: "Root"

    property real entryMin: 0.1
    property int entrySide: 2  // both series
    property bool isHedging: false
    property int seed: 7
    property var pointsLong: null
    property var pointsShort: null
    property string legend: ""
    property string labelLong: "A↑B↓"
    property string labelShort: "B↑A↓"
    property string waitingText: "—"
    property string entryLabelTemplate: "entry · {0}"
    property string pointUnitLabel: "points"
    // The gallery's stand-in for live data; the application never sets it.
    property bool designSample: false

    implicitWidth: 480
    implicitHeight: 14 + 12 + 1 + 12 + 140 + 4 + footer.implicitHeight

    Item {
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.topMargin: 12
        anchors.rightMargin: 14
        anchors.bottomMargin: 14

        Rectangle {
            objectName: "Hairline"
            width: parent.width
            height: 1
            color: Theme.NorvBorderBrush
        }
        Item {
            id: plotFrame
            objectName: "PlotFrame"
            y: 13
            width: parent.width
            height: 140
            clip: true

            SignalChartPlot {
                id: plot
                objectName: "Plot"
                anchors.fill: parent
                theme: Theme
                entryMin: root.entryMin
                entrySide: root.entrySide
                isHedging: root.isHedging
                seed: root.seed
                pointsLong: root.pointsLong
                pointsShort: root.pointsShort
                labelLong: root.labelLong
                labelShort: root.labelShort
                waitingText: root.waitingText
                entryLabelTemplate: root.entryLabelTemplate
                pointUnitLabel: root.pointUnitLabel
                designSample: root.designSample
            }
        }
        Item {
            id: footer
            anchors.top: plotFrame.bottom
            anchors.topMargin: 4
            width: parent.width
            implicitHeight: Math.max(legendText.implicitHeight, lastValue.implicitHeight)
            height: implicitHeight

            Text {
                id: legendText
                objectName: "LegendText"
                anchors.left: parent.left
                anchors.right: lastValue.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: root.legend
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: ControlFonts.uiFamily
                font.pixelSize: 10
                color: Theme.NorvMutedBrush
            }
            Text {
                id: lastValue
                objectName: "LastValueLabel"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: plot.lastValueText
                textFormat: Text.PlainText
                font.family: ControlFonts.monoFamily
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: Theme.NorvTextBrush
            }
        }
    }
}
