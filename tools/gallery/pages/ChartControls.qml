// The charts: an equity curve with history, a disconnection band and a live tail; one without
// history (its placeholder); the entry-signal chart with live-like data, its sample series,
// and its waiting state.
import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing.Ui

Rectangle {
    id: page
    width: 1100
    height: 980
    color: Theme.NorvAppBgBrush

    readonly property real t0: Date.UTC(2026, 2, 14, 9, 0, 0)

    component Heading: Text {
        font.family: ControlFonts.uiFamily
        font.pixelSize: 12
        font.weight: Font.Bold
        color: Theme.NorvMutedBrush
    }
    component Panel: Rectangle {
        color: Theme.NorvPanelBgBrush
        border.width: 1
        border.color: Theme.NorvBorderBrush
        radius: 10
    }

    FakeTerminalAccountItem {
        id: withHistory
        Component.onCompleted: {
            const points = []
            for (let i = 0; i <= 240; ++i) {
                const at = page.t0 + i * 15000
                // Nothing recorded while the account was away.
                if (at > page.t0 + 1500000 && at < page.t0 + 1980000)
                    continue
                const equity = 12480 + 60 * Math.sin(i / 18) + 0.9 * i + ((i * 37) % 11) - 5
                points.push({ at: at, equity: equity.toFixed(2) })
            }
            finishReload(points, [{ start: page.t0 + 1500000, end: page.t0 + 1980000, state: 1 }],
                         page.t0, page.t0 + 3600000)
            appendLive(page.t0 + 3610000, "12738.40")
            appendLive(page.t0 + 3620000, "12741.15")
        }
    }
    FakeTerminalAccountItem {
        id: falling
        Component.onCompleted: {
            SelectedRange = 2
            const points = []
            for (let i = 0; i <= 288; ++i)
                points.push({ at: page.t0 + i * 300000, equity: (10000 - 2.2 * i + 40 * Math.cos(i / 20)).toFixed(2) })
            finishReload(points, [], page.t0, page.t0 + 86400000)
        }
    }
    FakeTerminalAccountItem { id: empty }

    ColumnLayout {
        x: 24
        y: 24
        width: page.width - 48
        spacing: 12

        Heading { text: "EquityCurve" }
        RowLayout {
            spacing: 16
            Panel {
                Layout.preferredWidth: 520
                Layout.preferredHeight: 200
                EquityCurve { anchors.fill: parent; account: withHistory; settings: AppSettings; utcOffsetSeconds: 28800 }
            }
            Panel {
                Layout.preferredWidth: 520
                Layout.preferredHeight: 200
                EquityCurve { anchors.fill: parent; account: falling; settings: AppSettings; utcOffsetSeconds: 28800 }
            }
        }
        Panel {
            Layout.preferredWidth: 520
            Layout.preferredHeight: 200
            EquityCurve { anchors.fill: parent; account: empty; settings: AppSettings }
        }

        Heading { text: "SignalChart" }
        RowLayout {
            spacing: 16
            Panel {
                Layout.preferredWidth: 520
                Layout.preferredHeight: 210
                SignalChart {
                    anchors.fill: parent
                    entryMin: 0.8
                    pointsLong: {
                        const values = []
                        for (let i = 0; i < 200; ++i) values.push(0.35 + 0.3 * Math.sin(i / 9) + 0.05 * ((i * 7) % 5))
                        return values
                    }
                    pointsShort: {
                        const values = []
                        for (let i = 0; i < 140; ++i) values.push(-0.2 + 0.25 * Math.cos(i / 13))
                        return values
                    }
                    legend: AppSettings.InBasisChartLegend.replace("{0}", "200")
                    labelLong: AppSettings.IxRunningCardBasisALong
                    labelShort: AppSettings.IxRunningCardBasisAShort
                    waitingText: AppSettings.InBasisChartWaiting
                    pointUnitLabel: AppSettings.InPointUnit
                    entryLabelTemplate: AppSettings.InBasisChartEntry
                }
            }
            Panel {
                Layout.preferredWidth: 520
                Layout.preferredHeight: 210
                SignalChart {
                    anchors.fill: parent
                    designSample: true
                    seed: 3
                    entryMin: 1.2
                    legend: AppSettings.InBasisChartLegend.replace("{0}", "200")
                    labelLong: AppSettings.IxRunningCardBasisALong
                    labelShort: AppSettings.IxRunningCardBasisAShort
                    pointUnitLabel: AppSettings.InPointUnit
                    entryLabelTemplate: AppSettings.InBasisChartEntry
                }
            }
        }
        Panel {
            Layout.preferredWidth: 520
            Layout.preferredHeight: 210
            SignalChart {
                anchors.fill: parent
                legend: AppSettings.InBasisChartLegend.replace("{0}", "200")
                waitingText: AppSettings.InBasisChartWaiting
                pointUnitLabel: AppSettings.InPointUnit
            }
        }
    }
}
