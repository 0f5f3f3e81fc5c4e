import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

Item {
    id: scene
    width: 640
    height: 260

    Component {
        id: chartComponent
        SignalChart {
            width: 600
            height: 200
        }
    }

    TestCase {
        name: "SignalChart"
        when: windowShown

        function redrawn(plot, since) {
            tryVerify(function() { return plot.redrawCount > since }, 60000, "a redraw")
        }

        function test_waitingUntilASeriesArrives() {
            const chart = createTemporaryObject(chartComponent, scene, { waitingText: "<b>waiting</b>", legend: "basis" })
            const plot = findChild(chart, "Plot")
            redrawn(plot, 0)
            compare(findChild(chart, "LastValueLabel").text, "—")
            compare(findChild(chart, "LegendText").text, "basis")
            compare(findChild(chart, "LegendText").textFormat, Text.PlainText)
            // Only short data while only the long side is drawn: still waiting.
            let n = plot.redrawCount
            chart.entrySide = 0
            chart.pointsShort = [0.1, 0.2]
            redrawn(plot, n)
            compare(findChild(chart, "LastValueLabel").text, "—")
        }

        function test_latestValueAndUnit() {
            const chart = createTemporaryObject(chartComponent, scene, { entryMin: 0.5 })
            const plot = findChild(chart, "Plot")
            let n = plot.redrawCount
            chart.pointsLong = [0.1, 0.34]
            chart.pointsShort = [0.2, 0.3]
            redrawn(plot, n)
            compare(findChild(chart, "LastValueLabel").text, "A↑B↓  0.34 points")
            n = plot.redrawCount
            chart.pointUnitLabel = "点"
            chart.labelLong = "A 多 B 空"
            redrawn(plot, n)
            compare(findChild(chart, "LastValueLabel").text, "A 多 B 空  0.34点")
        }

        function test_severalChangesMakeOneRedraw() {
            const chart = createTemporaryObject(chartComponent, scene)
            const plot = findChild(chart, "Plot")
            redrawn(plot, 0)
            const before = plot.redrawCount
            for (let i = 0; i < 10; ++i) {
                chart.pointsLong = [i, i + 1]
                chart.pointsShort = [i, i - 1]
            }
            chart.entryMin = 3
            redrawn(plot, before)
            wait(50)  // a few frames more: no second redraw follows
            compare(plot.redrawCount, before + 1)
            compare(findChild(chart, "LastValueLabel").text, "A↑B↓  10.00 points")
        }
    }
}
